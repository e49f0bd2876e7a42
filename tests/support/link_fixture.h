#pragma once
// A control panel on the real platform, wired as the program wires it:
// the real serial port, the real settings store in a temporary directory
// whose [Ports] section points Com numbers at pseudo-terminals (or any other
// path), and recording doubles for the clock, the boxes, the notices, the
// window and the tray.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/control_panel.h"
#include "devices/ini_file_store.h"
#include "devices/qt_serial_port.h"
#include "support/recording_doubles.h"
#include "support/temp_config.h"

namespace tarvel::testing {

// Runs the Qt event loop until `done` holds or the timeout passes; returns
// whether it holds. The loop sleeps while nothing happens.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Runs the Qt event loop for the given time.
void pump_for(std::chrono::milliseconds time);
// CPU time this process has used so far, user and system, in seconds: an
// idle event loop uses next to none, a loop that spins uses most of it.
double process_cpu_seconds();

class LinkFixture {
 public:
  // Com number -> device path, written to [Ports] before the store opens.
  explicit LinkFixture(const std::map<int, std::string>& ports = {});
  LinkFixture(const LinkFixture&) = delete;
  LinkFixture& operator=(const LinkFixture&) = delete;

  // Selects the list entry of ComN as the user does; runs CommSel_Click.
  void select_port(int number);
  // What the store holds on disk for a key, read through a fresh store.
  std::string saved(Setting setting, const std::string& default_value = "<unset>") const;
  // Pumps the event loop until `count` more port events ran (call it right
  // after writing `count` bytes, before anything else pumps the loop).
  bool pump_events(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));

  TempConfig config;
  IniFileStore store;
  QtSerialPort port;
  RecordingClock clock;
  RecordingAlerts alerts;
  RecordingNotifier notifier;
  RecordingLog log;
  HeadlessWindow window;
  NoTray tray;
  ControlPanel panel;
  // Port events raised so far; each ran MSComm1_OnComm.
  std::size_t events = 0;
  std::size_t reopened = 0;
};

}  // namespace tarvel::testing
