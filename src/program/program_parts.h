#pragma once
// What Tarvel is made of in both its modes, built and wired in this one
// place: the settings file, the serial port, the system clock, the log and
// the control panel with its lists and handlers. The window and the headless
// program differ only in the face they hand in: how a failure is shown (a
// box, or a line on standard error), where notices go, the notification area
// and the window.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/control_panel.h"
#include "devices/ini_file_store.h"
#include "devices/qt_serial_port.h"
#include "os/linux_system_clock.h"
#include "os/stderr_lines.h"
#include "program/command_line.h"
#include "program/timing_runner.h"
#include "settings/kept_in_memory.h"

namespace tarvel {

struct Face {
  Alerts& alerts;
  Notifier& notifier;
  TrayArea& tray;
  WindowHandle& window;
};

// The window's boxes, each also a line on standard error as it comes up:
// there, as in the headless program, every message is one line.
class BoxesOnStandardError : public Alerts {
 public:
  BoxesOnStandardError(Alerts& boxes, Notifier& standard_error) : boxes_(boxes), standard_error_(standard_error) {}
  void beep() override { boxes_.beep(); }
  void warning(const std::string& text) override {
    standard_error_.notice(text);
    boxes_.warning(text);
  }

 private:
  Alerts& boxes_;
  Notifier& standard_error_;
};

// The settings file of these options: the one --config named, or the
// per-user one.
std::string settings_path_of(const ProgramOptions& options);
// The options with the settings file's one name (resolved_settings_path),
// found once at the start: every later read, save and message uses it.
ProgramOptions with_settings_resolved(const ProgramOptions& options);

// The application object's own command line: only the program's name, so
// that Qt takes none of its options (-platform, -style...) from Tarvel's.
// It must outlive the application object.
struct QtCommandLine {
  int argc = 1;
  char name[7] = "tarvel";
  char* argv[2] = {name, nullptr};
};

class ProgramParts {
 public:
  // Needs the application object. Builds and wires everything; nothing is
  // loaded, the port is not opened yet.
  ProgramParts(const ProgramOptions& options, Face face);
  ~ProgramParts();
  ProgramParts(const ProgramParts&) = delete;
  ProgramParts& operator=(const ProgramParts&) = delete;

  // The load: tells what the reading of the settings file found wrong (or,
  // when Tarvel was told which file to use, that there is none yet), then
  // runs the startup (tray icon, settings, port), then starts the timing
  // (the feeds to the time service that the settings ask for, the seconds).
  void load();
  // The unload, once after a load: removes the tray icon; nothing is saved.
  void unload();

  const ProgramOptions options;
  IniFileStore settings_file;
  // Why this process may not write the settings file, if it may not.
  const std::optional<std::string> settings_read_only;
  // What the panel saves stays in memory when the file is not to be
  // written: told once at the start, not again at each save.
  SettingsKeptInMemory settings_in_memory{settings_file};
  QtSerialPort port;
  LinuxSystemClock clock;
  StderrLog log;
  ControlPanel panel;
  std::unique_ptr<TimingRunner> timing;

 private:
  // Each problem with the settings file in one message, saying what Tarvel
  // does about it.
  void tell_about_settings_file();

  bool loaded_ = false;
};

// The event loop of either mode, unless a stop signal came during the
// startup (while only a box's loop ran, or none); a stop by a signal is
// logged.
void run_event_loop(ProgramParts& parts);

}  // namespace tarvel
