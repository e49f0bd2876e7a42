// Must not compile: the window knows nothing of the process that runs it.
#include "program/program.h"
