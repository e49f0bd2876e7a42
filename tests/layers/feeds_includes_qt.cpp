// Must not compile: the time-service drivers are plain POSIX, with no Qt.
#include <QObject>
