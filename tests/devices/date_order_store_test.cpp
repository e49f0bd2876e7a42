// The order of the master clock's date learned through the real settings
// file in a temporary folder: written once, read back at the next start,
// and kept in memory where the file may not be written. Frames arrive
// through the port in memory; the PC's clock is the recording double, whose
// time the test gives (tests never set the real clock).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "composition/startup.h"
#include "composition/wiring.h"
#include "core/control_panel.h"
#include "devices/ini_file_store.h"
#include "panel/lists.h"
#include "settings/kept_in_memory.h"
#include "support/feeding_port.h"
#include "support/local_zone.h"
#include "support/recording_doubles.h"
#include "support/temp_config.h"

namespace tarvel {
namespace {

// Counts the writes of each key on their way to the store.
class CountingStore : public SettingsStore {
 public:
  explicit CountingStore(SettingsStore& store) : store_(store) {}
  std::vector<std::string> keys_saved;
  std::string get_setting(const std::string& section, const std::string& key,
                          const std::string& default_value) override {
    return store_.get_setting(section, key, default_value);
  }
  void save_setting(const std::string& section, const std::string& key, const std::string& value) override {
    keys_saved.push_back(key);
    store_.save_setting(section, key, value);
  }

 private:
  SettingsStore& store_;
};

// One start of Tarvel's panel on a settings store, loaded as the program
// loads it, with the desktop's date conventions given, on a PC whose clock
// reads `pc_now`.
struct Start {
  Start(SettingsStore& settings, DayMonthOrder conventions, const char* pc_now)
      : store(settings), panel(Services{port, store, clock, alerts, notifier, tray, window, log}) {
    fill_lists(panel.controls);
    wire_handlers(panel);
    panel.conventions_date_order = conventions;
    clock.realtime = to_nanoseconds(testing::utc(pc_now));
    clock.monotonic = 1000 * kNanosecondsPerSecond;
    Form_Load(panel);
    panel.controls.UpdateVal.set_text("1");
  }
  // Frames a second apart, arriving at the PC's time.
  void receive(const std::vector<std::string>& frames) {
    for (const std::string& frame : frames) {
      *clock.realtime += kNanosecondsPerSecond;
      *clock.monotonic += kNanosecondsPerSecond;
      port.feed(frame, {*clock.realtime, *clock.monotonic});
    }
  }
  std::size_t saves_of(Setting setting) const {
    std::size_t count = 0;
    for (const auto& key_saved : store.keys_saved)
      if (key_saved == row_of(setting).key) ++count;
    return count;
  }

  CountingStore store;
  testing::FeedingPort port;
  testing::RecordingClock clock;
  testing::RecordingAlerts alerts;
  testing::RecordingNotifier notifier;
  testing::RecordingLog log;
  testing::HeadlessWindow window;
  testing::NoTray tray;
  ControlPanel panel;
};

std::string stored_order(const testing::TempConfig& config) {
  IniFileStore fresh(config.settings_path());
  return read_setting(fresh, Setting::DateOrder);
}

class DateOrderStore : public ::testing::Test {
 protected:
  testing::LocalZone zone{testing::kUtc};
  testing::TempConfig config;
};

TEST_F(DateOrderStore, ADayAboveTwelveWritesTheOrderOnceAndTheNextStartReadsAmbiguousDatesSo) {
  {
    IniFileStore file(config.settings_path());
    Start first(file, DayMonthOrder::month_first, "2026-12-16 10:00:00");
    first.receive({"12-16-26  LOC 10:00:01\r", "12-16-26  LOC 10:00:02\r", "12-16-26  LOC 10:00:03\r",
                   "12-16-26  LOC 10:00:04\r"});
    EXPECT_EQ(first.saves_of(Setting::DateOrder), 1u);
    EXPECT_EQ(first.panel.date_order, DayMonthOrder::month_first);
    EXPECT_TRUE(first.alerts.events.empty()) << ::testing::PrintToString(first.alerts.events);
  }
  EXPECT_EQ(stored_order(config), "month-first");

  // The next start, on a desktop that writes the day first, on a PC whose
  // clock battery died: 3 April would be the desktop's reading.
  IniFileStore file(config.settings_path());
  Start second(file, DayMonthOrder::day_first, "2000-01-01 12:00:00");
  EXPECT_EQ(second.panel.date_order, DayMonthOrder::month_first);
  second.receive({"03-04-27  LOC 14:22:04\r", "03-04-27  LOC 14:22:05\r"});
  EXPECT_EQ(second.clock.calls, std::vector<std::string>{"set 2027-03-04 14:22:05"});
  EXPECT_EQ(second.saves_of(Setting::DateOrder), 0u);
  EXPECT_TRUE(second.notifier.notices.empty()) << ::testing::PrintToString(second.notifier.notices);
}

// A settings file this process may not write: the order learned holds for
// the run, and the file stays as it was.
TEST_F(DateOrderStore, WhereTheFileMayNotBeWrittenTheOrderIsKeptForTheRun) {
  IniFileStore file(config.settings_path());
  SettingsKeptInMemory kept(file);
  Start start(kept, DayMonthOrder::month_first, "2026-12-16 10:00:00");
  const std::string before = config.read_file();
  start.receive({"16-12-26  LOC 10:00:01\r", "16-12-26  LOC 10:00:02\r", "05-12-26  LOC 10:00:03\r"});
  EXPECT_EQ(start.panel.date_order, DayMonthOrder::day_first);
  EXPECT_EQ(read_setting(kept, Setting::DateOrder), "day-first");
  EXPECT_EQ(config.read_file(), before);
  // The ambiguous date read as learned: 5 December does not follow 16
  // December, and so sets nothing.
  EXPECT_EQ(start.clock.calls, std::vector<std::string>{"set 2026-12-16 10:00:02"});
}

}  // namespace
}  // namespace tarvel
