// A tiny X11 system tray for the tray test: it owns the selection
// _NET_SYSTEM_TRAY_S<screen>, announces itself with the MANAGER message as a
// panel's tray does, and prints "dock <window>" for every icon that asks to
// be docked (SYSTEM_TRAY_REQUEST_DOCK). It embeds and draws nothing.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const std::string& name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
  const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
  std::free(reply);
  return value;
}

constexpr uint32_t kRequestDock = 0;  // the opcode of SYSTEM_TRAY_REQUEST_DOCK

}  // namespace

int main() {
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "xembed-tray: no X display\n");
    return 1;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number; ++i) xcb_screen_next(&it);
  xcb_screen_t* screen = it.data;

  const xcb_atom_t selection = atom(c, "_NET_SYSTEM_TRAY_S" + std::to_string(screen_number));
  const xcb_atom_t manager = atom(c, "MANAGER");
  const xcb_atom_t opcode = atom(c, "_NET_SYSTEM_TRAY_OPCODE");

  const xcb_window_t tray = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, tray, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_set_selection_owner(c, tray, selection, XCB_CURRENT_TIME);

  // Clients that wait for a tray learn of this one from the root window.
  xcb_client_message_event_t announce{};
  announce.response_type = XCB_CLIENT_MESSAGE;
  announce.format = 32;
  announce.window = screen->root;
  announce.type = manager;
  announce.data.data32[0] = XCB_CURRENT_TIME;
  announce.data.data32[1] = selection;
  announce.data.data32[2] = tray;
  xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&announce));
  xcb_flush(c);
  std::printf("ready\n");
  std::fflush(stdout);

  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
    if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
      const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
      if (message->type == opcode && message->data.data32[1] == kRequestDock) {
        std::printf("dock %u\n", message->data.data32[2]);
        std::fflush(stdout);
      }
    }
    std::free(event);
  }
  xcb_disconnect(c);
  return 0;
}
