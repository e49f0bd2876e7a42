// Tarvel: the control panel of a GPS master clock on a serial port.
#include "program/command_line.h"
#include "program/headless_program.h"
#include "program/port_listing.h"
#include "program/program.h"

int main(int argc, char** argv) {
  const tarvel::CommandLine line = tarvel::read_command_line(argc, argv);
  if (line.ends_at_once) return tarvel::answer(line);
  if (line.options.list_ports) return tarvel::print_serial_ports(line.options);
  return line.options.headless ? tarvel::run_headless(line.options) : tarvel::run_window(line.options);
}
