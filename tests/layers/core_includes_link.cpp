// Must not compile: the core knows no subsystem.
#include "link/clock_update.h"
