/*
 * Turns the desktop's clicks on the tray icon back into mouse message numbers, scales them by the
 * window's twips per pixel and hands them to on_mouse_move. add and remove show and hide the
 * single icon, and TrayNotifier sends each notice to its inner notifier and then, while the icon
 * is shown, to the icon as a warning message.
 */
#include "platform/qt_tray.h"

#include "core/io/window.h"
#include "panel/tray.h"
#include "platform/binders.h"
#include "platform/qt_alerts.h"

namespace tarvel {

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
  // Unknown activations, and any reason not listed, come through as a plain mouse move.
  return kMouseMove;
}

QtTray::QtTray(const WindowHandle& window, const QIcon& icon, QObject* parent)
    : QObject(parent), window_(window), icon_(icon) {
  connect(&icon_, &QSystemTrayIcon::activated, this, &QtTray::activated);
}

bool QtTray::available() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

bool QtTray::add(const TrayIconRecord& record) {
  icon_.setToolTip(to_widget(record.tip()));
  icon_.show();
  // show() reports nothing, so the icon counts as added only if a notification area exists and the
  // icon became visible.
  return available() && icon_.isVisible();
}

void QtTray::remove(const TrayIconRecord&) { icon_.hide(); }

bool QtTray::shown() const { return available() && icon_.isVisible(); }

void QtTray::show_message(const QString& title, const QString& text) {
  if (shown()) icon_.showMessage(title, text, QSystemTrayIcon::Warning);
}

void QtTray::activated(QSystemTrayIcon::ActivationReason reason) {
  // At 96 dpi, 15 twips per pixel: a left click (514) arrives as X = 7710.
  if (on_mouse_move) on_mouse_move(mouse_message_for(reason) * window_.twips_per_pixel());
}

void TrayNotifier::notice(const std::string& text) {
  // The inner notifier goes first, so the notice reaches standard error even with no icon shown.
  inner_.notice(text);
  tray_.show_message(QStringLiteral("Tarvel"), message_text(text));
}

}  // namespace tarvel
