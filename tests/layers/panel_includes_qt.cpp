// Must not compile: the subsystems are plain C++, with no Qt.
#include <QString>
