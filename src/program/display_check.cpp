/*
 * Probes, before Qt's application object exists, each display platform Qt would try, in Qt's
 * order. The constructor gets the list from platforms_tried and checks X11 through x11_refusal and
 * Wayland through wayland_refusal. The first platform that answers, or any platform it cannot
 * check, ends the search with no refusal. Otherwise every reason found is joined into one message.
 * An X connection that answered is kept in held_ until release() or the destructor closes it.
 */
#include "program/display_check.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/quoted.h"

namespace tarvel {
namespace {

// An unset variable and an empty one read the same: "".
std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Why the X display of DISPLAY cannot be reached, or nothing when it can;
// the connection that reached it is left in `held`.
std::optional<std::string> x11_refusal(xcb_connection_t*& held) {
  const std::string display = variable("DISPLAY");
  if (display.empty()) return "DISPLAY is not set";
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(connection) == 0) {
    held = connection;
    return std::nullopt;
  }
  // xcb_connect gives a connection object even on failure, and it must still be disconnected.
  xcb_disconnect(connection);
  return "nothing answers on the X display " + quoted(display) + " (DISPLAY)";
}

// Why the Wayland display cannot be reached, or nothing when its socket
// takes a connection.
std::optional<std::string> wayland_refusal() {
  std::string name = variable("WAYLAND_DISPLAY");
  // The name Wayland clients fall back to when WAYLAND_DISPLAY is unset.
  if (name.empty()) name = "wayland-0";
  std::string path = name;
  // A name that starts with "/" is taken as the socket's own path.
  if (name.front() != '/') {
    const std::string runtime = variable("XDG_RUNTIME_DIR");
    if (runtime.empty()) return "XDG_RUNTIME_DIR, where the Wayland display's socket is, is not set";
    path = runtime + "/" + name;
  }
  const std::string refusal = "nothing answers on the Wayland display " + quoted(name) + " (WAYLAND_DISPLAY)";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating NUL, so a path that fills it is a refusal.
  if (path.size() >= sizeof address.sun_path) return refusal;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return refusal;
  // Only whether the socket takes a connection counts; it is closed at once either way.
  const bool reached = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  if (reached) return std::nullopt;
  return refusal;
}

// The platforms Qt tries, in its order.
std::vector<std::string> platforms_tried() {
  std::vector<std::string> names;
  const std::string chosen = variable("QT_QPA_PLATFORM");
  if (!chosen.empty()) {
    // "xcb;offscreen", each maybe with its arguments ("vnc:size=800x600").
    std::string_view rest = chosen;
    // "xcb;offscreen" gives xcb and offscreen, and "vnc:size=800x600" gives vnc; the min lets the
    // last entry, which has no ';', empty the rest. Empty entries, as in ";;", are skipped.
    while (!rest.empty()) {
      const std::string_view entry = rest.substr(0, rest.find(';'));
      rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
      const std::string_view name = entry.substr(0, entry.find(':'));
      if (!name.empty()) names.emplace_back(name);
    }
    return names;
  }
  // Without QT_QPA_PLATFORM: Wayland first in a Wayland session, then X11.
  if (!variable("WAYLAND_DISPLAY").empty() || variable("XDG_SESSION_TYPE") == "wayland") names.emplace_back("wayland");
  names.emplace_back("xcb");
  return names;
}

}  // namespace

DisplayCheck::DisplayCheck() {
  constexpr std::string_view kHeadless = "To run Tarvel without a window, start it with --headless.";
  // With nothing set at all, nothing is probed.
  if (variable("QT_QPA_PLATFORM").empty() && variable("DISPLAY").empty() && variable("WAYLAND_DISPLAY").empty()) {
    refusal_ = "There is no display to show Tarvel's window on (DISPLAY and WAYLAND_DISPLAY are not set). " +
               std::string(kHeadless);
    return;
  }
  std::string refusals;
  for (const std::string& platform : platforms_tried()) {
    std::optional<std::string> refusal;
    if (platform == "xcb") {
      refusal = x11_refusal(held_);
    } else if (platform.starts_with("wayland")) {
      refusal = wayland_refusal();
    }
    // A platform other than xcb or wayland is never checked, so reaching it means it is taken to
    // work.
    if (!refusal) return;  // this one answers, or Qt knows it better
    refusals += (refusals.empty() ? "" : ", and ") + *refusal;
  }
  // Empty only when QT_QPA_PLATFORM names no platform (";" say), and then no refusal is given.
  if (refusals.empty()) return;
  refusal_ = "There is no display to show Tarvel's window on: " + refusals + ". " + std::string(kHeadless);
}

DisplayCheck::~DisplayCheck() { release(); }

void DisplayCheck::release() {
  // Reset so a second call, or the destructor after release(), disconnects nothing twice.
  if (held_ != nullptr) xcb_disconnect(held_);
  held_ = nullptr;
}

}  // namespace tarvel
