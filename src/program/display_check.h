#pragma once
// Whether Tarvel's window has a display to go to, asked before the
// application object is made: Qt ends the program with an abort when none
// of the platforms it tries can reach its display ("could not connect to
// display"). The platforms are the ones Qt tries: those QT_QPA_PLATFORM
// names, else Wayland where the session is one (WAYLAND_DISPLAY or
// XDG_SESSION_TYPE=wayland) and then X11. X11 is reached as Qt reaches it
// (xcb, DISPLAY), Wayland by its socket; any other platform Qt has
// (offscreen, vnc...) is taken to work.
#include <optional>
#include <string>

namespace tarvel {

// The message to end with, naming each display that was tried and that
// --headless needs none; nothing when a display answers.
std::optional<std::string> why_no_display();

}  // namespace tarvel
