// Must not compile: the timing hands samples to the core's feed interface;
// the drivers and their table belong to the program, which makes them.
#include "feeds/feed_table.h"
