// The window under a real window manager (openbox on Xvfb, with our own
// status notifier watcher as the notification area): moved by the user,
// hidden with HIDE and brought back from the tray icon, it stands where the
// user left it. A window manager places a window mapped again as it would a
// new one unless the window names its position; the bare Xvfb of the other
// tray checks places nothing, so only here can the window be seen to move.
// Run by run_tray_session.sh with TARVEL_WINDOW_MANAGER set.
#include <xcb/xcb.h>

#include <QDBusConnectionInterface>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "panel/tray.h"
#include "support/tray_steps.h"
#include "support/window_fixture.h"
#include "tray_xvfb/watcher_calls.h"

using namespace tarvel;
using namespace tarvel::testing;

namespace {

// A second client of the display, as the user's drag reaches the window:
// through the window manager, never through Qt (a move Qt makes itself
// names the position to the window manager, and would hide the fault).
class OtherClient {
 public:
  OtherClient() : c_(xcb_connect(nullptr, nullptr)) {}
  ~OtherClient() { xcb_disconnect(c_); }
  bool connected() const { return xcb_connection_has_error(c_) == 0; }

  // A ConfigureRequest for the window's position, which the window manager
  // carries out on its frame.
  void move(xcb_window_t window, QPoint to) {
    const uint32_t values[] = {static_cast<uint32_t>(to.x()), static_cast<uint32_t>(to.y())};
    xcb_configure_window(c_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(c_);
  }

  // Where the window's top-left corner is on the screen, as the X server has it.
  QPoint on_screen(xcb_window_t window) {
    xcb_translate_coordinates_reply_t* reply =
        xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window, root(), 0, 0), nullptr);
    const QPoint at = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint(-1, -1);
    std::free(reply);
    return at;
  }

  // Whether a window manager manages windows yet: a small window of this
  // client's is mapped again at each call until one has framed it. (A
  // window manager that is starting up may drop a map request: one window
  // mapped just then would never be shown.)
  bool window_manager_frames_windows() {
    if (window_manager_frames_) return true;
    if (probe_ == XCB_NONE) {
      const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
      probe_ = xcb_generate_id(c_);
      xcb_create_window(c_, XCB_COPY_FROM_PARENT, probe_, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                        screen->root_visual, 0, nullptr);
    }
    if (framed(probe_)) {
      xcb_destroy_window(c_, probe_);
      xcb_flush(c_);
      window_manager_frames_ = true;
      return true;
    }
    xcb_map_window(c_, probe_);
    xcb_flush(c_);
    return false;
  }

  // Whether the window manager manages the window: it sits in a frame of the
  // window manager's, not on the root window.
  bool framed(xcb_window_t window) {
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr);
    const bool in_frame = reply && reply->parent != root();
    std::free(reply);
    return in_frame;
  }

 private:
  xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }

  xcb_connection_t* c_;
  xcb_window_t probe_ = XCB_NONE;
  bool window_manager_frames_ = false;
};

}  // namespace

class WindowManagerCheck : public QObject {
  Q_OBJECT

 private slots:
  void a_moved_window_comes_back_from_the_tray_where_it_stood() {
    QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcher));
    WindowOn<QtTray> w;
    ControlPanel& panel = w.panel;
    MainWindow& window = *w.window;
    panel.controls.Hide.on_click = [&panel] { Hide_Click(panel); };
    w.tray.on_mouse_move = [&panel](double x) { Picture1_MouseMove(panel, x); };
    add_tray_icon_as_the_load_does(panel);
    QTRY_COMPARE(registered_items().size(), 1);

    OtherClient user;
    QVERIFY(user.connected());
    QTRY_VERIFY_WITH_TIMEOUT(user.window_manager_frames_windows(), 10000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto id = static_cast<xcb_window_t>(window.winId());
    QTRY_VERIFY_WITH_TIMEOUT(user.framed(id), 10000);
    const QPoint placed = user.on_screen(id);
    const QPoint moved_to = placed + QPoint(-111, -104);
    user.move(id, moved_to);
    QTRY_COMPARE(user.on_screen(id), moved_to);
    QTRY_COMPARE(window.geometry().topLeft(), moved_to);

    auto* hide = qobject_cast<QPushButton*>(window.control("Hide"));
    QTest::mouseClick(hide, Qt::LeftButton, {}, hide->rect().center());
    QVERIFY(!window.isVisible());
    ask_watcher_to_click(QStringLiteral("Activate"));
    QTRY_VERIFY(window.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Managed again, and placed: where the user left it, or, placed anew,
    // where it first stood.
    QTRY_VERIFY_WITH_TIMEOUT(user.framed(id) && (user.on_screen(id) == moved_to || user.on_screen(id) == placed),
                             10000);
    QCOMPARE(user.on_screen(id), moved_to);
    QTRY_COMPARE(window.geometry().topLeft(), moved_to);
    Form_Unload(panel);
  }
};

QTEST_MAIN(WindowManagerCheck)
#include "window_manager_check.moc"
