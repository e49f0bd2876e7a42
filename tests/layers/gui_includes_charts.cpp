// Must not compile: Qt Charts is the plot module's alone, which the time
// quality view loads when it first opens; the window never links it.
#include <QChart>
