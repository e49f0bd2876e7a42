// Compiles: the probes themselves work, so the failures above are the layers'.
#include "core/control_panel.h"
#include "link/clock_update.h"
