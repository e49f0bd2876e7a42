// Must not compile: a subsystem reaches only the core, never another subsystem.
#include "receiver/encoders.h"
