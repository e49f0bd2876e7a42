/*
 * Puts the program's icon in the desktop's notification area, through a StatusNotifier host over
 * D-Bus or an X11 system tray. add records the tip and makes the icon only once one of them is
 * available. Until then, three things each call area_may_have_appeared: the watcher taking its
 * name, a host registering with it, and, under X11, a polling timer. That call makes and shows the
 * icon and stops the poll. Clicks become mouse message codes scaled by the window's twips per
 * pixel and go to on_mouse_move. TrayNotifier passes each notice to an inner notifier and also to
 * a tray balloon.
 */
#include "gui/qt_tray.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <cstdlib>
#include <string>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include "gui/binders.h"
#include "gui/qt_alerts.h"
#include "gui/qt_window_handle.h"
#include "panel/tray.h"

namespace tarvel {
namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
// A watcher that does not answer within this long counts as absent, so that
// HIDE and the load never wait on a stuck panel for long.
constexpr int kWatcherTimeoutMs = 2000;
constexpr std::chrono::milliseconds kDefaultX11PollInterval{3000};

}  // namespace

// Unknown, and any reason not listed, gives kMouseMove.
int mouse_message_for(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      return kLeftButtonUp;
    case QSystemTrayIcon::DoubleClick:
      // The release of a double click's first click.
      return kLeftButtonUp;
    case QSystemTrayIcon::Context:
      return kRightButtonUp;
    case QSystemTrayIcon::MiddleClick:
      return kMiddleButtonUp;
    case QSystemTrayIcon::Unknown:
      break;
  }
  return kMouseMove;
}

bool status_notifier_host_present() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Gives false without a session bus or a registered watcher, before any call that could block.
  if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kWatcherService)) return false;
  // Qt docks icons there only when the watcher says a host shows them.
  QDBusMessage get = QDBusMessage::createMethodCall(
      kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
  // Blocks the event loop for at most kWatcherTimeoutMs.
  const QDBusMessage reply = bus.call(get, QDBus::Block, kWatcherTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  // Properties.Get wraps the value in a variant, so it is unwrapped twice; a value that is not a
  // bool reads false.
  return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

bool x11_system_tray_present() {
#if QT_CONFIG(xcb)
  // Without an xcb connection, as on a Wayland session, there is no X11 tray.
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return false;
  xcb_connection_t* connection = x11->connection();
  // The tray of the display's default screen, as Qt docks there.
  int screen = 0;
  char* host = nullptr;
  int display = 0;
  // With nullptr the display name is read from DISPLAY; ":0.1" gives screen 1 and so
  // _NET_SYSTEM_TRAY_S1, and a name that fails to parse falls back to screen 0.
  if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) screen = 0;
  std::free(host);
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
  if (!atom) return false;
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
  // A tray exists while some client owns the selection. xcb allocates its replies with malloc,
  // hence std::free.
  const bool present = owner && owner->owner != XCB_NONE;
  std::free(owner);
  std::free(atom);
  return present;
#else
  return false;
#endif
}

QtTray::QtTray(QtWindowHandle& window, const QIcon& icon, QObject* parent)
    : QObject(parent),
      window_(window),
      program_icon_(icon),
      watcher_appears_(kWatcherService, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForRegistration) {
  // Show sends the same code as a left click on the icon.
  menu_.addAction(QStringLiteral("Show"), this, [this] { forward(kLeftButtonUp); });
  menu_.addAction(QStringLiteral("Time quality\u2026"), this, [this] { window_.show_time_quality(); });
  menu_.addAction(QStringLiteral("Quit"), this, [this] { window_.close(); });
  connect(&watcher_appears_, &QDBusServiceWatcher::serviceRegistered, this, &QtTray::area_may_have_appeared);
  // A watcher may take its name before the panel that shows the icons has
  // registered with it as a host.
  QDBusConnection::sessionBus().connect(kWatcherService, kWatcherPath, kWatcherService,
                                        QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(host_registered()));
  // The poll only runs once add has been called and no icon could be made.
  x11_poll_.setInterval(kDefaultX11PollInterval);
  connect(&x11_poll_, &QTimer::timeout, this, &QtTray::area_may_have_appeared);
}

QtTray::~QtTray() = default;

bool QtTray::available() const { return status_notifier_host_present() || x11_system_tray_present(); }

void QtTray::add(const TrayIconRecord& record) {
  tip_ = to_widget(record.tip());
  wanted_ = true;
  // An icon made earlier is only updated and shown again.
  if (icon_) {
    icon_->setToolTip(full_tip());
    icon_->show();
    return;
  }
  area_may_have_appeared();
  // The X11 tray sends no notice here when it appears, so only under X11 is it polled.
  if (!icon_ && qGuiApp && qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) x11_poll_.start();
}

// The icon object is kept, so a later add shows it again with the new tip.
void QtTray::remove(const TrayIconRecord&) {
  wanted_ = false;
  x11_poll_.stop();
  if (icon_) icon_->hide();
}

void QtTray::set_state_line(const std::string& line) {
  const QString text = message_text(line);
  // An unchanged line leaves the tooltip untouched.
  if (text == state_line_) return;
  state_line_ = text;
  if (icon_) icon_->setToolTip(full_tip());
}

// A tip of "Tarvel" with the state line "Locked" gives "Tarvel\nLocked".
QString QtTray::full_tip() const { return state_line_.isEmpty() ? tip_ : tip_ + QLatin1Char('\n') + state_line_; }

// available is asked on every call, so a panel that has gone since the icon was made gives false.
bool QtTray::shown() const { return wanted_ && icon_ && icon_->isVisible() && available(); }

void QtTray::show_message(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon kind) {
  if (shown()) icon_->showMessage(title, text, kind);
}

// Makes the icon without showing it, even before any add.
QSystemTrayIcon& QtTray::icon() {
  if (!icon_) make_icon();
  return *icon_;
}

void QtTray::set_x11_poll_interval(std::chrono::milliseconds interval) { x11_poll_.setInterval(interval); }

void QtTray::host_registered() { area_may_have_appeared(); }

void QtTray::activated(QSystemTrayIcon::ActivationReason reason) {
  // The right button opens the menu, which the desktop shows.
  if (reason == QSystemTrayIcon::Context) return;
  forward(mouse_message_for(reason));
}

void QtTray::forward(int mouse_message) {
  // Nothing happens while on_mouse_move is empty.
  if (on_mouse_move) on_mouse_move(mouse_message * window_.twips_per_pixel());
}

void QtTray::area_may_have_appeared() {
  // Does nothing unless an icon is wanted, none exists yet and some area can show it.
  if (!wanted_ || icon_ || !available()) return;
  x11_poll_.stop();
  make_icon();
  icon_->show();
}

void QtTray::make_icon() {
  // Made at most once, since remove only hides it; the menu stays owned by QtTray.
  icon_ = std::make_unique<QSystemTrayIcon>(program_icon_);
  icon_->setToolTip(full_tip());
  icon_->setContextMenu(&menu_);
  connect(icon_.get(), &QSystemTrayIcon::activated, this, &QtTray::activated);
}

void TrayNotifier::notice(const std::string& text) {
  // The inner notifier always gets the notice; the balloon appears only while the icon is shown.
  inner_.notice(text);
  tray_.show_message(QStringLiteral("Tarvel"), message_text(text));
}

void TrayNotifier::notice_recovery(const std::string& text) {
  inner_.notice_recovery(text);
  tray_.show_message(QStringLiteral("Tarvel"), message_text(text), QSystemTrayIcon::Information);
}

}  // namespace tarvel
