#pragma once
// Test doubles, used only where the real thing cannot be used in a test:
//  - RecordingClock stands for the system clock, which tests never set;
//  - RecordingAlerts answers the modal boxes at once (a real box would wait
//    for a user) and writes down what they said;
//  - RecordingNotifier and RecordingLog write down the passing notices and
//    the log's lines;
//  - HeadlessWindow and NoTray stand for the window and the notification area
//    in tests of the core that do not show a window;
//  - MemoryStore stands for the settings file in the tests of the core, which
//    link no Qt (the platform tests use the real file).
#include <time.h>

#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/control_panel.h"
#include "core/failure.h"
#include "core/io/alerts.h"
#include "core/io/no_tray_area.h"
#include "core/io/settings_store.h"
#include "core/io/system_clock.h"
#include "core/io/tray_area.h"
#include "core/io/window.h"

namespace tarvel {

// The key of a setting of the table, as the store files it (found by
// argument-dependent lookup wherever a test names a Setting).
inline std::string key(Setting setting) { return std::string(row_of(setting).key); }

}  // namespace tarvel

namespace tarvel::testing {

// The local date and time of an instant to the second, "2026-12-16 10:00:02".
inline std::string local_second(Nanoseconds instant) {
  const timespec t = to_timespec(instant);
  std::tm local{};
  localtime_r(&t.tv_sec, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

inline Nanoseconds read_clock(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return to_nanoseconds(t);
}

class RecordingClock : public SystemClock {
 public:
  // Every instant asked for, as "set 2026-12-16 10:00:02" in local time
  // (cut to the second), and exactly.
  std::vector<std::string> calls;
  std::vector<Nanoseconds> instants;
  // When set, every call fails with this description (and kind, when set)
  // after being recorded.
  std::string fail_with;
  std::string fail_kind;
  // What the clock answers; the system's own times unless a test sets them.
  std::optional<Nanoseconds> realtime;
  std::optional<Nanoseconds> monotonic;
  // What it says of a time service; never the kernel's answer.
  bool synchronised = false;

  Nanoseconds now() const override { return realtime ? *realtime : read_clock(CLOCK_REALTIME); }
  Nanoseconds monotonic_now() const override { return monotonic ? *monotonic : read_clock(CLOCK_MONOTONIC); }
  void set(Nanoseconds instant) override {
    calls.push_back("set " + local_second(instant));
    instants.push_back(instant);
    if (!fail_with.empty()) throw Failure(fail_with, fail_kind);
  }
  bool synchronised_by_time_service() const override { return synchronised; }
};

class RecordingAlerts : public Alerts {
 public:
  // "beep" and "box: <text>" in the order they came.
  std::vector<std::string> events;
  void beep() override { events.push_back("beep"); }
  void warning(const std::string& text) override { events.push_back("box: " + text); }
  std::vector<std::string> boxes() const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.rfind("box: ", 0) == 0) out.push_back(e.substr(5));
    return out;
  }
};

class RecordingNotifier : public Notifier {
 public:
  // Every notice in order, recoveries (good news) among them, and the
  // priority of each; and the recoveries alone.
  std::vector<std::string> notices;
  std::vector<Priority> priorities;
  std::vector<std::string> recoveries;
  void show(Priority priority, const std::string& text) override {
    notices.push_back(text);
    priorities.push_back(priority);
    if (priority == Priority::information) recoveries.push_back(text);
  }
};

class RecordingLog : public Log {
 public:
  // Every line, and the priority of each.
  std::vector<std::string> lines;
  std::vector<Priority> priorities;
  void write(Priority priority, const std::string& text) override {
    lines.push_back(text);
    priorities.push_back(priority);
  }
};

// Keeps every save in order (the last one of a key is what it holds); can be
// made to fail every write. The keys of the settings table are unique across
// its sections, so a save is written down by its key alone.
class MemoryStore : public SettingsStore {
 public:
  std::vector<std::pair<std::string, std::string>> saves;
  bool failing = false;

  std::string get_setting(const std::string&, const std::string& key, const std::string& default_value) override {
    for (auto it = saves.rbegin(); it != saves.rend(); ++it)
      if (it->first == key) return it->second;
    return default_value;
  }
  void save_setting(const std::string&, const std::string& key, const std::string& value) override {
    if (failing) throw Failure("disk full");
    saves.emplace_back(key, value);
  }
};

class HeadlessWindow : public WindowHandle {
 public:
  bool visible = true;
  int restores = 0;
  int focus_takes = 0;
  int time_quality_shows = 0;
  double tpp = 15.0;
  void set_visible(bool v) override { visible = v; }
  bool is_visible() const override { return visible; }
  void show_normal() override { ++restores; }
  void take_focus() override { ++focus_takes; }
  double twips_per_pixel() const override { return tpp; }
  void show_time_quality() override { ++time_quality_shows; }
};

using NoTray = NoTrayArea;

// How a panel's tray is made; a tray that needs the window (the real one)
// has a specialisation where it is used.
template <typename Tray, typename Window>
Tray make_tray(Window&) {
  return Tray{};
}

// A control panel on doubles, with the port (and tray, window) of the test's
// choosing; each test adds what it needs (lists, wiring).
template <typename Port, typename Tray = NoTray, typename Window = HeadlessWindow>
struct PanelOnDoubles {
  Port port;
  MemoryStore store;
  RecordingClock clock;
  RecordingAlerts alerts;
  RecordingNotifier notifier;
  RecordingLog log;
  Window window_handle;
  Tray tray = make_tray<Tray>(window_handle);
  ControlPanel panel{Services{port, store, clock, alerts, notifier, tray, window_handle, log}};
};

}  // namespace tarvel::testing
