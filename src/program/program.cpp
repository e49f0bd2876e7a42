/*
 * Runs Tarvel with a window. Program::Parts builds the Qt face (boxes echoed to standard error,
 * tray icon, window handle, notifier) and hands it to the shared ProgramParts, then builds the
 * main window and the serial ports dialog over its panel. The constructor wires tray events to the
 * panel and the dialog, start loads and shows, and stop unloads. run_window orders the whole run:
 * display check, lock on the settings file, QApplication, single-instance claim, then Program, the
 * event loop and the unload.
 */
#include "program/program.h"

#include <QApplication>

#include "gui/main_window.h"
#include "gui/qt_alerts.h"
#include "gui/qt_tray.h"
#include "gui/qt_window_handle.h"
#include "gui/serial_ports_dialog.h"
#include "os/login_autostart.h"
#include "os/stderr_lines.h"
#include "program/display_check.h"
#include "program/port_listing.h"
#include "program/program_parts.h"
#include "program/single_instance.h"
#include "program/stop_signals.h"

namespace tarvel {

struct Program::Parts {
  // Members are built in declaration order, so alerts, notifier, tray and window_handle already
  // exist when common takes references to them here. Moving common above them would hand it
  // unbuilt objects.
  explicit Parts(const ProgramOptions& options) : common(options, Face{alerts, notifier, tray, window_handle}) {}

  QtAlerts boxes;
  StderrNotifier standard_error;
  BoxesOnStandardError alerts{boxes, standard_error};
  QtWindowHandle window_handle;
  QtTray tray{window_handle, program_icon()};
  TrayNotifier notifier{standard_error, tray};
  ProgramParts common;
  MainWindow window{common.panel.controls};
  SerialPortsDialog serial_ports{
      [this] { return serial_ports_of(common); },
      [this](int number, const ListedPort& port) { return give_device_to_port(common, number, port); }, &window};
};

Program::Program(const ProgramOptions& options) : parts_(std::make_unique<Parts>(options)) {
  Parts& p = *parts_;
  ControlPanel& panel = p.common.panel;
  p.window_handle.attach(p.window);
  p.window_handle.attach_time_quality(panel);
  p.boxes.set_parent(&p.window);
  p.tray.on_mouse_move = [&panel](double x_twips) { panel.controls.Picture1.mouse_move(x_twips); };
  p.tray.on_serial_ports = [this] { show_serial_ports(); };
  p.tray.on_problem = [&p](const std::string& text) { p.alerts.warning(text); };
  // At login, on the same settings as now.
  std::vector<std::string> command{this_program()};
  // Only a named file is passed on; without --config the login start uses the default settings
  // path again.
  if (!options.settings_path.empty()) command.insert(command.end(), {"--config", options.settings_path});
  p.tray.set_login_command(std::move(command));
}

Program::~Program() { stop(); }

void Program::start() {
  Parts& p = *parts_;
  p.common.load();
  p.window.show();
  p.window.control("CommSel")->setFocus();
  p.window.activateWindow();
}

void Program::stop() { parts_->common.unload(); }

void Program::restore_window() {
  WindowHandle& window = parts_->window_handle;
  window.set_visible(true);
  window.show_normal();
  window.take_focus();
}

void Program::show_serial_ports() {
  SerialPortsDialog& dialog = parts_->serial_ports;
  dialog.refresh(parts_->common.panel.state.CommNum);
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
}

SerialPortsDialog& Program::serial_ports() { return parts_->serial_ports; }

MainWindow& Program::window() { return parts_->window; }

QtTray& Program::tray() { return parts_->tray; }

ProgramParts& Program::parts() { return parts_->common; }

int run_window(const ProgramOptions& given) {
  // Qt would end the program with an abort and words about its plugins.
  DisplayCheck display;
  if (display.refusal()) {
    StderrNotifier().notice(*display.refusal());
    return 1;
  }
  const ProgramOptions options = with_settings_resolved(given);
  InstanceLock lock(options.settings_path);
  QtCommandLine qt;
  QApplication app(qt.argc, qt.argv);
  display.release();
  QApplication::setApplicationName(QStringLiteral("Tarvel"));
  QApplication::setDesktopFileName(QStringLiteral("tarvel"));
  // The program ends when its window is closed, not when the last box
  // closes while the window is hidden.
  QApplication::setQuitOnLastWindowClosed(false);
  StopSignals stop_signals;

  SingleInstance instance(lock, SingleInstance::Mode::window);
  // A second start with a window ends with 0 once the running Tarvel has been asked to show its
  // window. A refusal ends with 1.
  if (const auto status = ends_here(instance)) return *status;

  Program program(options);
  instance.on_show_asked = [&program] { program.restore_window(); };
  QObject::connect(&program.window(), &MainWindow::closing, &app, &QApplication::quit);
  program.start();
  run_event_loop(program.parts());
  // The unload runs while the application and the lock still exist. The destructor's own stop then
  // does nothing, because unload returns early once loaded_ is false.
  program.stop();
  return 0;
}

}  // namespace tarvel
