#pragma once
// The notification area over QSystemTrayIcon, and the passing notices that
// show there too.
//
// The desktop reports clicks on the icon as activation reasons; they are
// turned back into the mouse message numbers that the tray callback knows
// (a left click ends in WM_LBUTTONUP, 514) and handed on as a mouse move over
// Picture1 with X = message number times the screen's twips per pixel. The
// right button opens the icon's menu instead: "Show" (the window comes back
// as on a left click, through the same callback), "Time quality…" and "Quit"
// (as closing the window: the program ends, with the unload).
//
// A panel started at login may come up after the program. Qt decides once
// per process, when the first QSystemTrayIcon is made or the first
// isSystemTrayAvailable() is asked, whether it uses the desktop's status
// notifier watcher (D-Bus): asked before the panel is up, it never docks
// there. So the icon is made only once a notification area is there, which
// this class finds out by itself: the watcher's name appearing on the session
// bus (a QDBusServiceWatcher, and the watcher's signal for a host that
// registers later) or, on X11, a system tray window (looked for every few
// seconds while the icon waits).
#include <QDBusServiceWatcher>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

#include "core/io/alerts.h"
#include "core/io/tray_area.h"

namespace tarvel {

class QtWindowHandle;

// The mouse message over the icon that an activation stands for.
int mouse_message_for(QSystemTrayIcon::ActivationReason reason);

// Whether the session bus has a status notifier watcher with a host, so that
// tray icons dock there.
bool status_notifier_host_present();
// Whether the X display has a system tray (the owner of _NET_SYSTEM_TRAY_Sn);
// false off X11.
bool x11_system_tray_present();

class QtTray : public QObject, public TrayArea {
  Q_OBJECT
 public:
  QtTray(QtWindowHandle& window, const QIcon& icon, QObject* parent = nullptr);
  ~QtTray() override;

  bool available() const override;
  // Shows the icon with the record's tip now, or as soon as a notification
  // area appears.
  void add(const TrayIconRecord& record) override;
  void remove(const TrayIconRecord& record) override;
  bool shown() const override;
  void set_state_line(const std::string& line) override;

  // A passing message at the icon, when it is shown.
  void show_message(const QString& title, const QString& text,
                    QSystemTrayIcon::MessageIcon kind = QSystemTrayIcon::Warning);

  // The icon; made here if no notification area made it yet (tests send
  // clicks through it).
  QSystemTrayIcon& icon();
  // The icon's context menu.
  QMenu& menu() { return menu_; }

  // How often an icon that waits looks for an X11 system tray; a few seconds
  // unless a test wants it sooner.
  void set_x11_poll_interval(std::chrono::milliseconds interval);

  // The tray callback: Picture1's MouseMove with X in twips.
  std::function<void(double x_twips)> on_mouse_move;

 private slots:
  // The watcher's StatusNotifierHostRegistered signal.
  void host_registered();

 private:
  void activated(QSystemTrayIcon::ActivationReason reason);
  // Shows the waiting icon when a notification area is there now.
  void area_may_have_appeared();
  void make_icon();

  // Hands a mouse message over the icon to the tray callback.
  void forward(int mouse_message);

  QtWindowHandle& window_;
  const QIcon program_icon_;
  QMenu menu_;
  QString tip_;
  // The tip's second line, or empty.
  QString state_line_;
  QString full_tip() const;
  // Added and not removed since.
  bool wanted_ = false;
  std::unique_ptr<QSystemTrayIcon> icon_;
  QDBusServiceWatcher watcher_appears_;
  QTimer x11_poll_;
};

// Notices go to the inner notifier (standard error) and, while the tray icon
// is shown, appear as a tray message as well.
class TrayNotifier : public Notifier {
 public:
  TrayNotifier(Notifier& inner, QtTray& tray) : inner_(inner), tray_(tray) {}
  void notice(const std::string& text) override;
  void notice_recovery(const std::string& text) override;

 private:
  Notifier& inner_;
  QtTray& tray_;
};

}  // namespace tarvel
