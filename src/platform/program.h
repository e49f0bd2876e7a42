#pragma once
// Tarvel as a whole: the real store, port, clock, alerts, tray and window
// wired to the control panel. main() makes one and runs it; the startup
// benchmark makes one to time the start.
#include <memory>

namespace tarvel {

class MainWindow;

class Program {
 public:
  // Needs the QApplication. Builds everything; nothing is loaded or shown yet.
  Program();
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Tells what the store found wrong at startup, runs the load (tray icon,
  // settings, port) and shows the window with the focus on CommSel.
  void start();
  // The unload: removes the tray icon. Nothing is saved.
  void stop();

  MainWindow& window();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace tarvel
