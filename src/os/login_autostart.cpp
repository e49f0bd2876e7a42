/*
 * Writes, reads and removes the desktop entry that starts the program at login. autostart_entry
 * quotes each argument of the command with exec_argument and joins them into the Exec= line of a
 * fixed entry. set_start_at_login first makes the entry's folder, then writes that text at
 * autostart_entry_path; asked not to start, it removes the file instead. starts_at_login reads the
 * file back.
 */
#include "os/login_autostart.h"

#include <filesystem>
#include <fstream>

#include "os/file_durability.h"
#include "os/user_folders.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;

// One argument of Exec=: quoted when it holds a reserved character, with
// the characters that stay special inside quotes escaped; '%' is doubled.
std::string exec_argument(const std::string& argument) {
  // An empty argument is never plain: it is written as "" so that it stays one argument.
  const bool plain = !argument.empty() && argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`=%") == std::string::npos;
  if (plain) return argument;
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    // Inside quotes '%' still starts a field code, so the argument 50% is written "50%%".
    if (c == '%') quoted += '%';
  }
  return quoted + "\"";
}

}  // namespace

std::string autostart_entry_path() { return config_home() + "/autostart/tarvel.desktop"; }

bool starts_at_login() {
  std::ifstream entry(autostart_entry_path());
  if (!entry) return false;
  // Only a line that is exactly Hidden=true turns the entry off; any other content still starts at
  // login.
  for (std::string line; std::getline(entry, line);)
    if (line == "Hidden=true") return false;
  return true;
}

std::string autostart_entry(const std::vector<std::string>& command) {
  std::string exec;
  for (const std::string& argument : command) {
    if (!exec.empty()) exec += ' ';
    exec += exec_argument(argument);
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tarvel\n"
         "Comment=The master clock's time, and the PC's clock set from it\n"
         "Exec=" +
         exec +
         "\n"
         "Icon=tarvel\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::string set_start_at_login(bool start, const std::vector<std::string>& command) {
  const std::string path = autostart_entry_path();
  if (!start) {
    std::error_code ec;
    // Removing an entry that is not there is no error: remove returns false and leaves ec clear.
    fs::remove(path, ec);
    return ec ? "could not remove " + path + ": " + ec.message() : "";
  }
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (ec) return "could not make the folder " + fs::path(path).parent_path().string() + ": " + ec.message();
  const std::string error = replace_file_durably(path, autostart_entry(command));
  return error.empty() ? "" : "could not write " + path + ": " + error;
}

std::string this_program() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("tarvel") : self.string();
}

}  // namespace tarvel
