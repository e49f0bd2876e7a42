#pragma once
// Whether Tarvel's window has a display to go to, asked before the
// application object is made: Qt ends the program with an abort when none
// of the platforms it tries can reach its display ("could not connect to
// display"). The platforms are the ones Qt tries: those QT_QPA_PLATFORM
// names, else Wayland where the session is one (WAYLAND_DISPLAY or
// XDG_SESSION_TYPE=wayland) and then X11. X11 is reached as Qt reaches it
// (xcb, DISPLAY), Wayland by its socket; any other platform Qt has
// (offscreen, vnc...) is taken to work.
//
// The X connection the check made stays open until release(): an X server
// resets when its last client leaves and turns away whoever connects during
// the reset, so on a display with no other client (a bare X server, a kiosk)
// Qt's own connection, made just after, would now and then be refused.
#include <optional>
#include <string>

struct xcb_connection_t;

namespace tarvel {

class DisplayCheck {
 public:
  DisplayCheck();
  ~DisplayCheck();
  DisplayCheck(const DisplayCheck&) = delete;
  DisplayCheck& operator=(const DisplayCheck&) = delete;

  // The message to end with, naming each display that was tried and that
  // --headless needs none; nothing when a display answers.
  const std::optional<std::string>& refusal() const { return refusal_; }
  // Closes the check's X connection: once the application has its own.
  void release();

 private:
  std::optional<std::string> refusal_;
  xcb_connection_t* held_ = nullptr;
};

}  // namespace tarvel
