/*
 * Builds every real service in one Parts record, hands them to the control panel and drives its
 * load and unload. The constructor fills the lists and wires the handlers. It sends unhandled
 * failures, store notices and port notices to the notifier. start runs the load and shows the
 * window. stop, which the destructor also calls, runs the unload only after a start.
 */
#include "platform/program.h"

#include <QApplication>

#include "core/control_panel.h"
#include "panel/lists.h"
#include "panel/tray.h"
#include "composition/wiring.h"
#include "platform/binders.h"
#include "platform/linux_system_clock.h"
#include "platform/main_window.h"
#include "platform/qt_alerts.h"
#include "platform/qt_serial_port.h"
#include "platform/qt_settings_store.h"
#include "platform/qt_tray.h"
#include "platform/qt_window_handle.h"
#include "platform/timing_runner.h"
#include "composition/startup.h"

namespace tarvel {

// Members are built in declaration order, so each refers only to members above it: port uses
// store, tray uses window_handle, notifier uses tray, panel uses the services.
struct Program::Parts {
  QtSettingsStore store;
  QtSerialPort port{[this](int number) { return store.device_for_port(number); }};
  LinuxSystemClock clock;
  QtAlerts alerts;
  StderrNotifier standard_error;
  StderrLog log;
  QtWindowHandle window_handle;
  QtTray tray{window_handle, program_icon()};
  TrayNotifier notifier{standard_error, tray};
  ControlPanel panel{Services{port, store, clock, alerts, notifier, tray, window_handle, log}};
  MainWindow window{panel.controls};
  // Made in start after Form_Load, so timing begins only once the load has run.
  std::unique_ptr<TimingRunner> timing;
  bool loaded = false;
};

Program::Program() : parts_(std::make_unique<Parts>()) {
  Parts& p = *parts_;
  ControlPanel& panel = p.panel;
  fill_lists(panel.controls);
  wire_handlers(panel);
  set_unhandled_failure_sink([&p](const std::string& text) { p.notifier.notice(text); });
  // A settings file that someone else damaged while Tarvel runs is copied aside; say where.
  p.store.on_notice = [&p](const std::string& text) { p.notifier.notice(text); };
  // A stale lock file of the port was removed before it opened; say which.
  p.port.on_notice = [&p](const std::string& text) { p.notifier.notice(text); };
  p.window_handle.attach(p.window);
  p.window_handle.attach_time_quality(panel);
  p.alerts.set_parent(&p.window);
  p.tray.on_mouse_move = [&panel](double x_twips) { panel.controls.Picture1.mouse_move(x_twips); };
}

Program::~Program() {
  stop();
  // Returns the sink to standard error, since the lambda set in the constructor refers to parts
  // about to be destroyed.
  set_unhandled_failure_sink(nullptr);
}

void Program::start() {
  Parts& p = *parts_;
  if (const auto& notice = p.store.startup_notice()) p.alerts.warning(*notice);
  Form_Load(p.panel);
  p.timing = std::make_unique<TimingRunner>(p.panel);
  p.loaded = true;
  p.window.show();
  p.window.control("CommSel")->setFocus();
  p.window.activateWindow();
}

void Program::stop() {
  Parts& p = *parts_;
  if (!p.loaded) return;
  p.loaded = false;
  Form_Unload(p.panel);
}

MainWindow& Program::window() { return parts_->window; }

}  // namespace tarvel
