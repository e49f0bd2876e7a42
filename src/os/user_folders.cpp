#include "os/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tarvel {

std::string config_home() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    // No usable HOME: the home folder of the account.
    const passwd* account = ::getpwuid(::getuid());
    home = account != nullptr ? account->pw_dir : "/tmp";
  }
  return std::string(home) + "/.config";
}

}  // namespace tarvel
