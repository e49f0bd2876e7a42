#pragma once
// The user's own folders, as the XDG base directories name them.
#include <string>

namespace tarvel {

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config (the
// account's home folder when $HOME is not usable).
std::string config_home();

}  // namespace tarvel
