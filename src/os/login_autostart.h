#pragma once
// "Start at login": the desktop entry in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart/tarvel.desktop), which desktops that keep to
// the XDG autostart convention start when the user logs in. Written or
// removed on request; nothing else of the folder is touched.
#include <string>
#include <vector>

namespace tarvel {

// $XDG_CONFIG_HOME/autostart/tarvel.desktop, or ~/.config/autostart/...
std::string autostart_entry_path();

// Whether the entry is there and not hidden (Hidden=true turns it off).
bool starts_at_login();

// The text of the entry that starts `command` (the program and its
// arguments), quoted as the desktop entry format wants.
std::string autostart_entry(const std::vector<std::string>& command);

// Writes the entry (whole or not at all) or removes it. Returns the empty
// text, or why it could not be done.
std::string set_start_at_login(bool start, const std::vector<std::string>& command);

// This program's own file, as the kernel knows it (/proc/self/exe).
std::string this_program();

}  // namespace tarvel
