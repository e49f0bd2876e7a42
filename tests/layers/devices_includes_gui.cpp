// Must not compile: nothing below the window knows it.
#include "gui/main_window.h"
