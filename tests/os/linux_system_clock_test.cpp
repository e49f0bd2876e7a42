// The Linux system clock, and the clock update through it. Tests never set
// this machine's clock: the clock's calls are a recording stand-in for
// clock_gettime and clock_settime, except in the last suite, which makes the
// real call and runs only when asked to, in a process without CAP_SYS_TIME
// (see tests/scripts/clock_namespace.cmake), where the system refuses it.
#include "os/linux_system_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/failure.h"
#include "link/clock_update.h"
#include "os/error_text.h"
#include "support/failure_matchers.h"
#include "support/headless_panel.h"
#include "support/local_zone.h"

namespace tarvel {
namespace {

using testing::LocalZone;
using testing::utc;
using testing::utc_text;

// clock_gettime answers a fixed time; clock_settime is written down and
// answers `refusal`.
struct StandIn {
  timespec now = utc("2026-12-11 10:00:02.5");
  Nanoseconds monotonic = 1000 * kNanosecondsPerSecond;
  std::vector<std::string> set_to;
  int refusal = 0;

  ClockCalls calls() {
    return ClockCalls{[this] { return to_nanoseconds(now); }, [this] { return monotonic; },
                      [this](Nanoseconds target) {
                        set_to.push_back(utc_text(to_timespec(target)));
                        return refusal;
                      }};
  }
};

std::string failure_of(SystemClock& clock) {
  try {
    clock.set(0);
  } catch (const Failure& failure) {
    return failure.description();
  }
  return "(no failure)";
}

TEST(LinuxSystemClock, ReadsAndSetsThroughItsCalls) {
  StandIn stand_in;
  LinuxSystemClock clock(stand_in.calls());
  EXPECT_EQ(clock.now(), to_nanoseconds(stand_in.now));
  EXPECT_EQ(clock.monotonic_now(), stand_in.monotonic);
  clock.set(to_nanoseconds(utc("2026-12-16 23:59:59.25")));
  EXPECT_EQ(stand_in.set_to, std::vector<std::string>{"2026-12-16 23:59:59.250000000Z"});
}

TEST(LinuxSystemClock, RefusalSaysWhatTheUserCanDoAndReadsTheSameEachTime) {
  StandIn stand_in;
  stand_in.refusal = EPERM;
  LinuxSystemClock clock(stand_in.calls());
  const std::string text = failure_of(clock);
  EXPECT_NE(text.find("not allowed"), std::string::npos) << text;
  // The safe way, with the program it is about.
  EXPECT_NE(text.find("tarvel-clock"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Letting Tarvel set the clock\""), std::string::npos) << text;
  EXPECT_NE(text.find(std::filesystem::read_symlink("/proc/self/exe").string()), std::string::npos) << text;
  EXPECT_NE(text.find("user who may set the clock"), std::string::npos) << text;
  // Told once however often it repeats: the next refusal reads the same.
  EXPECT_EQ(failure_of(clock), text);
}

TEST(LinuxSystemClock, OtherFailuresNameTheSystemsReason) {
  StandIn stand_in;
  stand_in.refusal = EINVAL;
  LinuxSystemClock clock(stand_in.calls());
  const std::string text = failure_of(clock);
  EXPECT_NE(text.find(error_text(EINVAL)), std::string::npos) << text;
}

// ---- The clock update through the real clock class -------------------------

// A port that says its last character arrived at the stand-in's time.
class ArrivedPort : public testing::UnopenedPort {
 public:
  explicit ArrivedPort(const StandIn& stand_in) : stand_in_(stand_in) {}
  ArrivalTime arrival_of_last_input() const override { return {to_nanoseconds(stand_in_.now), stand_in_.monotonic}; }

 private:
  const StandIn& stand_in_;
};

struct FrameCase {
  const char* name;
  const char* pc_now;         // UTC
  const char* date;           // DateString: six characters, "20" and the year digits, or six blanks
  const char* previous_time;  // of the frame a second before, with the same date
  const char* time;
  const char* sets;  // UTC, or nullptr when nothing is set
  const char* told;  // a piece of the notice told, or "" for none
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class ClockUpdateThroughTheClock : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ClockUpdateThroughTheClock, AsksForTheInstantTheFrameNamesOrSaysWhyNot) {
  const FrameCase& c = GetParam();
  LocalZone zone(testing::kUtc);
  StandIn stand_in;
  stand_in.now = utc(c.pc_now);
  ArrivedPort port(stand_in);
  LinuxSystemClock clock(stand_in.calls());
  testing::MemoryStore store;
  testing::RecordingAlerts alerts;
  testing::RecordingNotifier notifier;
  testing::RecordingLog log;
  testing::NoTray tray;
  testing::HeadlessWindow window;
  ControlPanel panel(Services{port, store, clock, alerts, notifier, tray, window, log});
  panel.controls.UpdateEnable.set_value(1);
  panel.state.UpdateRate = 1;
  panel.state.Secctr = 2;

  // The frame before, a second earlier, then the frame itself.
  const timespec now = stand_in.now;
  stand_in.now.tv_sec -= 1;
  panel.state.DateString = c.date;
  panel.state.TimeString = c.previous_time;
  clock_update(panel);  // counts down to 1: nothing is set
  stand_in.now = now;
  panel.state.TimeString = c.time;
  clock_update(panel);

  if (c.sets == nullptr) {
    EXPECT_TRUE(stand_in.set_to.empty()) << ::testing::PrintToString(stand_in.set_to);
  } else {
    EXPECT_EQ(stand_in.set_to, std::vector<std::string>{c.sets});
  }
  if (std::string(c.told).empty()) {
    EXPECT_TRUE(notifier.notices.empty()) << ::testing::PrintToString(notifier.notices);
  } else {
    const auto told = std::find_if(notifier.notices.begin(), notifier.notices.end(),
                                   [&](const std::string& notice) { return notice.find(c.told) != std::string::npos; });
    EXPECT_NE(told, notifier.notices.end()) << ::testing::PrintToString(notifier.notices);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ClockUpdateThroughTheClock,
    ::testing::Values(
        // A month-first master clock on 11 December: both readings are dates,
        // the one near the PC's date wins, on any locale.
        FrameCase{"ambiguous_date_read_near_the_pc", "2026-12-11 10:00:02.5", "12-11-2026", "10:00:01", "10:00:02",
                  "2026-12-11 10:00:02Z", ""},
        FrameCase{"day_above_twelve_month_first", "2026-12-13 10:00:02.5", "12-13-2026", "10:00:01", "10:00:02",
                  "2026-12-13 10:00:02Z", ""},
        FrameCase{"day_above_twelve_day_first", "2026-12-13 10:00:02.5", "13-12-2026", "10:00:01", "10:00:02",
                  "2026-12-13 10:00:02Z", ""},
        // A PC a few days off still picks the reading near it: the other lies
        // a month away.
        FrameCase{"pc_a_week_behind", "2026-12-04 10:00:02.5", "12-11-2026", "10:00:01", "10:00:02",
                  "2026-12-11 10:00:02Z", ""},
        FrameCase{"start_of_a_month", "2026-12-01 00:00:30.5", "12-01-2026", "00:00:29", "00:00:30",
                  "2026-12-01 00:00:30Z", ""},
        FrameCase{"start_of_a_year_day_first_clock", "2027-01-02 10:00:02.5", "02-01-2027", "10:00:01", "10:00:02",
                  "2027-01-02 10:00:02Z", ""},
        FrameCase{"end_of_a_year", "2026-12-31 23:59:59.5", "12-31-2026", "23:59:58", "23:59:59",
                  "2026-12-31 23:59:59Z", ""},
        FrameCase{"end_of_a_month", "2026-11-30 23:59:59.5", "11-30-2026", "23:59:58", "23:59:59",
                  "2026-11-30 23:59:59Z", ""},
        // The PC's date far from both readings: the time of day is set, the
        // date is not guessed.
        FrameCase{"pc_date_far_from_both_readings", "1970-01-01 10:00:02.5", "12-11-2026", "10:00:01", "10:00:02",
                  "1970-01-01 10:00:02Z", "11 December 2026 or 12 November 2026"},
        // Date and time fail apart.
        FrameCase{"unreadable_date_sets_the_time", "2026-12-11 10:00:02.5", "xx-yy-2026", "10:00:01", "10:00:02",
                  "2026-12-11 10:00:02Z", "\"xx-yy-2026\""},
        FrameCase{"no_date_in_either_order", "2026-12-11 10:00:02.5", "13-13-2026", "10:00:01", "10:00:02",
                  "2026-12-11 10:00:02Z", "whichever of its first two numbers is the month"},
        FrameCase{"unreadable_time_sets_the_date", "2026-12-10 10:00:02.5", "12-11-2026", "1x:00:01", "1x:00:02",
                  "2026-12-11 10:00:02.500000000Z", "\"1x:00:02\""},
        FrameCase{"neither_reads_time_told", "2026-12-11 10:00:02.5", "xx-yy-2026", "1x:00:01", "1x:00:02", nullptr,
                  "\"1x:00:02\""},
        FrameCase{"neither_reads_date_told", "2026-12-11 10:00:02.5", "xx-yy-2026", "1x:00:01", "1x:00:02", nullptr,
                  "\"xx-yy-2026\""},
        // Without date the time alone, at the nearest instant.
        FrameCase{"time_only_just_before_midnight", "2026-12-11 00:00:00.5", "      ", "23:59:58", "23:59:59",
                  "2026-12-10 23:59:59Z", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The real clock_settime, only without CAP_SYS_TIME --------------------

bool holds_cap_sys_time() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("CapEff:", 0) == 0) {
      const unsigned long long effective = std::stoull(line.substr(7), nullptr, 16);
      constexpr int kCapSysTime = 25;
      return (effective >> kCapSysTime) & 1ULL;
    }
  }
  return true;  // unknown: assume the worst
}

class LinuxSystemClockWithoutCapability : public ::testing::Test {
 protected:
  void SetUp() override {
    // This process could change the machine's clock: refuse to go on.
    ASSERT_FALSE(holds_cap_sys_time()) << "CAP_SYS_TIME is held; run this test only through "
                                          "scripts/without_sys_time.sh";
  }
};

TEST_F(LinuxSystemClockWithoutCapability, DISABLED_EveryOperationIsRefusedWithAdvice) {
  LinuxSystemClock clock;
  EXPECT_THAT([&] { clock.set(clock.now()); },
              testing::ThrowsFailure(
                  ::testing::AllOf(::testing::HasSubstr("not allowed"), ::testing::HasSubstr("tarvel-clock"))));
}

}  // namespace
}  // namespace tarvel
