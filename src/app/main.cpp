// Tarvel: the control panel of a GPS master clock on a serial port.
#include "platform/command_line.h"
#include "platform/headless_program.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  const tarvel::CommandLine line = tarvel::read_command_line(argc, argv);
  if (line.ends_at_once) return tarvel::answer(line);
  return line.options.headless ? tarvel::run_headless(line.options) : tarvel::run_window(line.options);
}
