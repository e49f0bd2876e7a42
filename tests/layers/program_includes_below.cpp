// Compiles: the program reaches every layer below it.
#include "devices/qt_serial_port.h"
#include "feeds/ntp_shm_feed.h"
#include "gui/main_window.h"
#include "os/port_lock.h"
#include "program/program.h"
