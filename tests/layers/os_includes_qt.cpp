// Must not compile: the Linux layer is plain POSIX, with no Qt.
#include <QString>
