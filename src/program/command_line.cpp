/*
 * Turns the program's arguments into a CommandLine: either the options to run with, or a reply and
 * status that end the program at once. read_command_line takes the arguments in order and returns
 * at the first one that settles the outcome: --help and --version with status 0, a bad argument
 * with status 2 and the usage. Only once every argument has been read does it check that the
 * settings file's folder exists. answer then prints the reply and gives the status to end with.
 */
#include "program/command_line.h"

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace tarvel {
namespace {

// Printed after every error by wrong, and before kHelp on --help.
constexpr std::string_view kUsage =
    "usage: tarvel [--headless] [--config FILE]\n"
    "       tarvel --list-ports [--config FILE]\n"
    "       tarvel --help | --version\n";

constexpr std::string_view kHelp =
    "\n"
    "The control panel of a GPS master clock on a serial port: shows the time\n"
    "the clock sends, can set this computer's clock from it, configures the\n"
    "clock's GPS receiver and its relay unit.\n"
    "\n"
    "  --headless     run without window, tray or message boxes, for a service:\n"
    "                 the same settings, startup, receiving and clock updates;\n"
    "                 every message goes to standard error, one line each\n"
    "  --config FILE  use the settings file FILE instead of the per-user one\n"
    "                 ($XDG_CONFIG_HOME/Tarvel/Tarvel.ini, by default\n"
    "                 ~/.config/Tarvel/Tarvel.ini); Tarvel reads and writes\n"
    "                 only that file\n"
    "  --list-ports   list the serial devices: their lasting names, what they\n"
    "                 are, the ComN that stands for each, whether you may open\n"
    "                 them and whether a lock file holds them; then end\n"
    "  --help         show this help and end\n"
    "  --version      show the version and end\n"
    "\n"
    "One Tarvel runs per settings file, whatever path leads to it: a second\n"
    "start with a window brings the running one's window to the front and ends.\n"
    "SIGTERM, SIGINT and SIGHUP end Tarvel as closing its window does.\n"
    "\n"
    "\"Start at login\" in the tray icon's menu starts Tarvel with its window\n"
    "when you log in to the desktop. It does not apply to --headless: a Tarvel\n"
    "without a window starts at boot as the system service tarvel.service.\n"
    "More in man tarvel.\n";

// Status 2, so answer sends the reply to standard error; "--foo" gives "tarvel: unknown option
// '--foo'", then the usage, then the hint to try --help.
CommandLine wrong(const std::string& what) {
  CommandLine line;
  line.ends_at_once = true;
  line.status = 2;
  line.reply = "tarvel: " + what + "\n" + std::string(kUsage) + "Try 'tarvel --help' for more.\n";
  return line;
}

// A settings file whose folder is not there is most likely a typing error
// (in a service's unit, say): running on the default settings in a new
// folder would hide it.
CommandLine folder_missing(const std::string& file, const std::string& folder, bool not_a_folder) {
  CommandLine line;
  line.ends_at_once = true;
  line.status = 2;
  line.reply =
      "tarvel: the folder " + folder + " of the settings file " + file +
      (not_a_folder ? " is not a folder. Check the name given to --config.\n"
                    : " does not exist. Check the name given to --config, or make the folder first (mkdir -p " +
                          folder + "); Tarvel makes the file itself.\n");
  return line;
}

// Status stays 0, so answer puts the text on standard output.
CommandLine ending(std::string text) {
  CommandLine line;
  line.ends_at_once = true;
  line.reply = std::move(text);
  return line;
}

}  // namespace

std::string version_text() { return std::string("tarvel ") + TARVEL_VERSION + "\n"; }

CommandLine read_command_line(int argc, const char* const* argv) {
  CommandLine line;
  bool config_given = false;
  // Arguments are taken in order and the first problem wins: "tarvel --bogus --help" reports the
  // unknown option and shows no help.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") return ending(std::string(kUsage) + std::string(kHelp));
    if (argument == "--version") return ending(version_text());
    if (argument == "--headless") {
      line.options.headless = true;
      continue;
    }
    if (argument == "--list-ports") {
      line.options.list_ports = true;
      continue;
    }
    std::string file;
    if (argument == "--config") {
      // A --config with nothing after it; otherwise the next argument is taken as the file, even
      // when it starts with "-".
      if (i + 1 >= argc) return wrong("--config needs a settings file: --config FILE");
      file = argv[++i];
    } else if (argument.starts_with("--config=")) {
      // Drops the nine characters of "--config=", so "--config=a.ini" gives "a.ini"; a bare
      // "--config=" gives "", refused below.
      file = argument.substr(9);
    } else if (argument.starts_with("-")) {
      return wrong("unknown option '" + std::string(argument) + "'");
    } else {
      return wrong("unexpected argument '" + std::string(argument) + "'");
    }
    // Refused even when both give the same name.
    if (config_given) return wrong("--config is given twice");
    if (file.empty()) return wrong("--config needs a settings file, not an empty name");
    config_given = true;
    // Absolute, so that the file stays the same whatever the program does
    // with its working folder. Its one name is found at the start
    // (resolved_settings_path), where ".." is taken as the system takes it:
    // after a link, it leaves the link's target.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    // When the absolute path cannot be formed, the name is kept as given.
    line.options.settings_path = (ec ? std::filesystem::path(file) : absolute).string();
  }
  // Only after the loop, so a bad argument is reported before a missing folder;
  // "/etc/tarvel/x.ini" checks "/etc/tarvel".
  if (config_given) {
    const std::filesystem::path file(line.options.settings_path);
    const std::filesystem::path folder = file.parent_path();
    std::error_code ec;
    const auto status = std::filesystem::status(folder, ec);
    // Tested before the error code, so a missing folder is refused whatever the code holds.
    if (status.type() == std::filesystem::file_type::not_found)
      return folder_missing(file.string(), folder.string(), false);
    // Any other failure to read the folder's status ends nothing here: the start goes on.
    if (!ec && status.type() != std::filesystem::file_type::directory)
      return folder_missing(file.string(), folder.string(), true);
  }
  return line;
}

int answer(const CommandLine& line) {
  // Any nonzero status goes to standard error; the flush gets the text out before the program
  // ends.
  std::FILE* to = line.status == 0 ? stdout : stderr;
  std::fputs(line.reply.c_str(), to);
  std::fflush(to);
  return line.status;
}

}  // namespace tarvel
