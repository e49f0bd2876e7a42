// Must not compile: a subsystem reaches the world only through the core's interfaces.
#include "os/linux_system_clock.h"
