#pragma once
// Tarvel's command line: the mode, the settings file, and the two questions
// that end the program at once (--help, --version). Read before anything
// else is made, so that those answers need no display, no port and no
// settings.
#include <string>

namespace tarvel {

struct ProgramOptions {
  // No window, tray or message boxes: what would be shown goes to standard
  // error, one line each.
  bool headless = false;
  // The settings file, as an absolute path; empty for the per-user one.
  std::string settings_path;
  // Only list the serial devices and end.
  bool list_ports = false;
  // Where the serial devices are; a folder of their own in the tests.
  std::string device_root = "/dev";
};

struct CommandLine {
  ProgramOptions options;
  // Set when the program ends at once: print `reply` and end with `status`
  // (0 on standard output for --help and --version, 2 on standard error for
  // a command line that does not read).
  bool ends_at_once = false;
  std::string reply;
  int status = 0;
};

CommandLine read_command_line(int argc, const char* const* argv);

// The answer to --version: "tarvel 6.0".
std::string version_text();

// Prints the reply where it belongs and gives the status to end with.
int answer(const CommandLine& line);

}  // namespace tarvel
