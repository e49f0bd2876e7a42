#pragma once
// Tarvel with its window: the parts both modes share (program_parts.h) with
// the message boxes, the tray icon and the window as their face. main() runs
// it through run_window(); the checks and the startup benchmark make one to
// drive it.
#include <memory>

#include "program/command_line.h"

namespace tarvel {

class MainWindow;
class ProgramParts;
class QtTray;
class SerialPortsDialog;

class Program {
 public:
  // Needs the QApplication. Builds everything; nothing is loaded or shown yet.
  explicit Program(const ProgramOptions& options = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Tells what the store found wrong at startup, runs the load (tray icon,
  // settings, port) and shows the window with the focus on CommSel.
  void start();
  // The unload: removes the tray icon. Nothing is saved.
  void stop();
  // The window comes back as a left click on the tray icon brings it: shown,
  // in its normal state, raised and with the focus.
  void restore_window();

  // The dialog that "Serial ports…" of the tray icon's menu shows.
  SerialPortsDialog& serial_ports();

  MainWindow& window();
  // The tray icon, with its menu.
  QtTray& tray();
  ProgramParts& parts();

 private:
  // "Serial ports…" of the tray icon's menu: the dialog, listing the devices
  // as they are now, in front.
  void show_serial_ports();

  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// The whole run with a window: the application, one Tarvel per settings
// file, the stop signals, the event loop. Returns the exit status.
int run_window(const ProgramOptions& options);

}  // namespace tarvel
