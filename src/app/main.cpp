// Tarvel: the control panel of a GPS master clock on a serial port.
// This file only wires the real platform to the panel and runs the window.
#include <QApplication>

#include "link/port_selection.h"
#include "panel/control_panel.h"
#include "panel/lists.h"
#include "panel/tray.h"
#include "panel/wiring.h"
#include "platform/binders.h"
#include "platform/linux_system_clock.h"
#include "platform/main_window.h"
#include "platform/qt_alerts.h"
#include "platform/qt_serial_port.h"
#include "platform/qt_settings_store.h"
#include "platform/qt_tray.h"
#include "platform/qt_window_handle.h"
#include "receiver/config_batch.h"
#include "relay/relay_message.h"
#include "settings/startup.h"

int main(int argc, char** argv) {
  using namespace tarvel;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tarvel"));
  QApplication::setApplicationDisplayName(QStringLiteral("Tarvel"));
  QApplication::setDesktopFileName(QStringLiteral("tarvel"));
  // The program ends when its window is closed, not when the last box of a
  // hidden window goes.
  QApplication::setQuitOnLastWindowClosed(false);

  QtSettingsStore store;
  QtSerialPort port([&store](int number) { return store.device_for_port(number); });
  LinuxSystemClock clock;
  QtAlerts alerts;
  StderrNotifier standard_error;
  QtWindowHandle window_handle;
  QtTray tray(window_handle, program_icon());
  TrayNotifier notifier(standard_error, tray);

  ControlPanel panel{Services{port, store, clock, alerts, notifier, tray, window_handle}};
  fill_lists(panel.controls);
  wire_handlers(panel);
  set_unhandled_failure_sink([&notifier](const std::string& text) { notifier.notice(text); });

  MainWindow window(panel.controls);
  window_handle.attach(window);
  alerts.set_parent(&window);
  window.set_button_handler("SendButton", [&panel] { SendButton_Click(panel); });
  window.set_button_handler("SendTimes", [&panel] { SendTimes_Click(panel); });
  window.set_button_handler("Hide", [&panel] { Hide_Click(panel); });
  tray.on_mouse_move = [&panel](double x_twips) { Picture1_MouseMove(panel, x_twips); };
  QObject::connect(&window, &MainWindow::closing, &app, &QApplication::quit);

  if (const auto& notice = store.startup_notice()) alerts.warning(*notice);
  Form_Load(panel);

  window.show();
  window.control("CommSel")->setFocus();
  window.activateWindow();
  const int status = QApplication::exec();
  Form_Unload(panel);
  return status;
}
