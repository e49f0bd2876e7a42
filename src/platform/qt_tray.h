#pragma once
// The notification area over QSystemTrayIcon, and the passing notices that
// show there too.
//
// The desktop reports clicks on the icon as activation reasons; they are
// turned back into the mouse message numbers that the tray callback knows
// (a left click ends in WM_LBUTTONUP, 514) and handed on as a mouse move over
// Picture1 with X = message number times the screen's twips per pixel.
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>

#include "core/io/alerts.h"
#include "core/io/tray_area.h"

namespace tarvel {

class WindowHandle;

// The mouse message over the icon that an activation stands for.
int mouse_message_for(QSystemTrayIcon::ActivationReason reason);

class QtTray : public QObject, public TrayArea {
  Q_OBJECT
 public:
  QtTray(const WindowHandle& window, const QIcon& icon, QObject* parent = nullptr);

  bool available() const override;
  // Shows the icon with the record's tip; false when the desktop has no
  // notification area to show it in.
  bool add(const TrayIconRecord& record) override;
  void remove(const TrayIconRecord& record) override;

  // Whether the icon is shown now.
  bool shown() const;
  // A passing message at the icon, when it is shown.
  void show_message(const QString& title, const QString& text);

  QSystemTrayIcon& icon() { return icon_; }

  // The tray callback: Picture1's MouseMove with X in twips.
  std::function<void(double x_twips)> on_mouse_move;

 private:
  void activated(QSystemTrayIcon::ActivationReason reason);

  const WindowHandle& window_;
  QSystemTrayIcon icon_;
};

// Notices go to the inner notifier (standard error) and, while the tray icon
// is shown, appear as a tray message as well.
class TrayNotifier : public Notifier {
 public:
  TrayNotifier(Notifier& inner, QtTray& tray) : inner_(inner), tray_(tray) {}
  void notice(const std::string& text) override;

 private:
  Notifier& inner_;
  QtTray& tray_;
};

}  // namespace tarvel
