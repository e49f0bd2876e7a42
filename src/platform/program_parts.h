#pragma once
// What Tarvel is made of in both its modes, built and wired in this one
// place: the settings file, the serial port, the system clock, the log and
// the control panel with its lists and handlers. The window and the headless
// program differ only in the face they hand in: how a failure is shown (a
// box, or a line on standard error), where notices go, the notification area
// and the window.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/control_panel.h"
#include "platform/command_line.h"
#include "platform/linux_system_clock.h"
#include "platform/qt_alerts.h"
#include "platform/qt_serial_port.h"
#include "platform/qt_settings_store.h"
#include "platform/timing_runner.h"

namespace tarvel {

struct Face {
  Alerts& alerts;
  Notifier& notifier;
  TrayArea& tray;
  WindowHandle& window;
};

// The settings file of these options: the one --config named, or the
// per-user one.
std::string settings_path_of(const ProgramOptions& options);

// The application object's own command line: only the program's name, so
// that Qt takes none of its options (-platform, -style...) from Tarvel's.
// It must outlive the application object.
struct QtCommandLine {
  int argc = 1;
  char name[7] = "tarvel";
  char* argv[2] = {name, nullptr};
};

// Why this process may not write the settings file (a read-only file system,
// a file or folder of another user), or nothing when it may.
std::optional<std::string> why_settings_are_read_only(const std::string& settings_path);

// A settings file that this process may not write: what the panel saves is
// kept for it to read back, and the file stays as it is.
class SettingsKeptInMemory : public SettingsStore {
 public:
  explicit SettingsKeptInMemory(SettingsStore& file) : file_(file) {}
  std::string get_setting(const std::string& section, const std::string& key,
                          const std::string& default_value) override;
  void save_setting(const std::string& section, const std::string& key, const std::string& value) override;

 private:
  SettingsStore& file_;
  std::map<std::pair<std::string, std::string>, std::string> saved_;
};

class ProgramParts {
 public:
  // Needs the application object. Builds and wires everything; nothing is
  // loaded, the port is not opened yet.
  ProgramParts(const ProgramOptions& options, Face face);
  ~ProgramParts();
  ProgramParts(const ProgramParts&) = delete;
  ProgramParts& operator=(const ProgramParts&) = delete;

  // The load: tells what the reading of the settings file found wrong, then
  // runs the startup (tray icon, settings, port), then starts the timing
  // (the feeds to the time service that the settings ask for, the seconds).
  void load();
  // The unload, once after a load: removes the tray icon; nothing is saved.
  void unload();

  const ProgramOptions options;
  QtSettingsStore settings_file;
  const std::optional<std::string> settings_read_only;
  SettingsKeptInMemory settings_in_memory{settings_file};
  QtSerialPort port;
  LinuxSystemClock clock;
  StderrLog log;
  ControlPanel panel;
  std::unique_ptr<TimingRunner> timing;

 private:
  bool loaded_ = false;
};

// The event loop of either mode, unless a stop signal came during the
// startup (while only a box's loop ran, or none); a stop by a signal is
// logged.
void run_event_loop(ProgramParts& parts);

}  // namespace tarvel
