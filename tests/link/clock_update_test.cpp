// The clock update every UpdateRate complete frames, and the two controls
// that govern it, on the panel of doubles: frames arrive through the port in
// memory, settings go to the store in memory. The system clock is a
// recording double: tests never set this machine's clock.
#include "link/clock_update.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/memory_io.h"

namespace tarvel {
namespace {

// Frame n carries the time 10:MM:SS with n as minutes and seconds, so that
// each clock call shows which frame it came from.
ByteString frame(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "12-16-26  abcd10:%02d:%02d\r", n / 60, n % 60);
  return text;
}
std::string call_for(int n) {
  char text[48];
  std::snprintf(text, sizeof text, "set 2026-12-16 10:%02d:%02d", n / 60, n % 60);
  return text;
}

class ClockUpdate : public ::testing::Test {
 protected:
  ClockUpdate() {
    // As after startup: the first clock update comes with the second frame.
    f.panel.state.UpdateRate = 1;
    f.panel.state.Secctr = 2;
  }

  // Sends frames first..last, one after the other.
  void send_frames(int first, int last) {
    for (int n = first; n <= last; ++n) f.port.feed(frame(n));
  }
  std::vector<std::string> calls_for(std::initializer_list<int> frames) {
    std::vector<std::string> out;
    for (int n : frames) out.push_back(call_for(n));
    return out;
  }
  void set_rate(const std::string& text) { f.panel.controls.UpdateVal.set_text(text); }
  // What the store holds for a key.
  std::string saved(Setting setting) { return f.store.get_setting("", key(setting), "<unset>"); }

  testing::MemoryPanel f;
};

TEST_F(ClockUpdate, WithRateTenTheClockIsSetAtFrames2And12And22) {
  set_rate("10");
  f.panel.controls.UpdateEnable.set_value(1);
  send_frames(1, 25);
  EXPECT_EQ(f.clock.calls, calls_for({2, 12, 22}));
  EXPECT_EQ(f.panel.state.Secctr, 7);
}

TEST_F(ClockUpdate, WithRateOneTheClockIsSetAtEveryFrameFromTheSecond) {
  set_rate("1");
  f.panel.controls.UpdateEnable.set_value(1);
  send_frames(1, 5);
  EXPECT_EQ(f.clock.calls, calls_for({2, 3, 4, 5}));
  // Each setting is logged with the time before and after and the step.
  std::vector<std::string> settings;
  for (const auto& line : f.log.lines)
    if (line.rfind("set the PC's clock", 0) == 0) settings.push_back(line);
  ASSERT_EQ(settings.size(), 4u) << ::testing::PrintToString(f.log.lines);
  EXPECT_EQ(settings[0].rfind("set the PC's clock from the master clock's frame \"12-16-2026 10:00:02\": it read ", 0),
            0u)
      << settings[0];
  EXPECT_NE(settings[0].find(", now 2026-12-16 10:00:02."), std::string::npos) << settings[0];
  EXPECT_NE(settings[0].find(" ms."), std::string::npos) << settings[0];
}

TEST_F(ClockUpdate, UntickedTheCountdownStillReloadsSoTickingAfterFrame5FirstUpdatesAt12) {
  set_rate("10");
  send_frames(1, 2);
  EXPECT_EQ(f.panel.state.Secctr, 10);
  send_frames(3, 5);
  EXPECT_TRUE(f.clock.calls.empty());
  f.panel.controls.UpdateEnable.set_value(1);
  EXPECT_EQ(f.panel.state.Secctr, 7);
  send_frames(6, 22);
  EXPECT_EQ(f.clock.calls, calls_for({12, 22}));
}

TEST_F(ClockUpdate, ANewPeriodTakesEffectAtTheNextReload) {
  set_rate("10");
  f.panel.controls.UpdateEnable.set_value(1);
  send_frames(1, 5);
  set_rate("3");
  EXPECT_EQ(f.panel.state.Secctr, 7);
  send_frames(6, 18);
  EXPECT_EQ(f.clock.calls, calls_for({2, 12, 15, 18}));
}

TEST_F(ClockUpdate, TickingOrUntickingSavesAtOnceAndChangesNothingElse) {
  send_frames(1, 1);
  f.panel.controls.UpdateEnable.set_value(1);
  EXPECT_EQ(saved(Setting::Enabled), "1");
  EXPECT_EQ(f.panel.state.Secctr, 1);
  EXPECT_TRUE(f.clock.calls.empty());
  f.panel.controls.UpdateEnable.set_value(0);
  EXPECT_EQ(saved(Setting::Enabled), "0");
  EXPECT_EQ(f.panel.state.Secctr, 1);
  EXPECT_TRUE(f.clock.calls.empty());
}

// Setting the clock fails (no right to set it): the port keeps running,
// nothing received is lost, and the user is told once for each kind of
// failure, and again after the clock could be set in between, though not
// sooner than a minute after the last telling, with how often it came.
TEST_F(ClockUpdate, AFailingClockIsToldOnceAndTheLinkGoesOn) {
  set_rate("1");
  f.panel.controls.UpdateEnable.set_value(1);
  f.clock.fail_with = "not permitted";
  // Three frames waiting at once: a close and reopen of the port after the
  // failure at frame 2 would drop frame 3, which is already waiting.
  const ByteString three = frame(1) + frame(2) + frame(3);
  f.port.queue(three);
  f.port.raise(three.size());
  EXPECT_EQ(f.clock.calls, calls_for({2, 3}));
  EXPECT_EQ(f.panel.controls.Timedis.caption(), "12-16-2026     10:00:03");
  EXPECT_EQ(f.notifier.notices, std::vector<std::string>{"Tarvel could not set the PC's clock: not permitted"});
  EXPECT_TRUE(f.port.is_open());
  EXPECT_TRUE(f.alerts.events.empty());

  // Another kind of failure is told; either again is not.
  f.clock.fail_with = "the system refused";
  send_frames(4, 5);
  f.clock.fail_with = "not permitted";
  send_frames(6, 6);
  EXPECT_EQ(f.notifier.notices.size(), 2u);

  // The clock could be set; the same failure right after it is not told
  // again within the minute, and is a minute later, with its count.
  f.clock.fail_with.clear();
  send_frames(7, 7);
  f.clock.fail_with = "not permitted";
  send_frames(8, 8);
  EXPECT_EQ(f.notifier.notices.size(), 2u);
  f.clock.monotonic = testing::read_clock(CLOCK_MONOTONIC) + 61 * kNanosecondsPerSecond;
  send_frames(9, 9);
  ASSERT_EQ(f.notifier.notices.size(), 3u);
  EXPECT_EQ(f.notifier.notices.back(),
            "Tarvel could not set the PC's clock: not permitted (this happened 4 times since it was last told)");
  EXPECT_EQ(f.clock.calls.size(), 8u);
}

// The line has no checksum: a frame with the right form and wrong digits
// must not move the clock. Only a frame that names the second after the one
// before it is used, across midnight and the end of the year too.
struct FrameRunCase {
  const char* legend;
  std::vector<ByteString> frames;
  // "set 2026-12-16 10:00:02"; without date only the time of day counts,
  // as the day is the one nearest to when the test runs.
  std::vector<std::string> calls;
  std::size_t disagree_notices;
};

std::string time_of_call(const std::string& call) { return call.substr(call.size() - 8); }

void PrintTo(const FrameRunCase& c, std::ostream* os) { *os << c.legend; }

class FramesInARow : public ClockUpdate, public ::testing::WithParamInterface<FrameRunCase> {};

TEST_P(FramesInARow, OnlyAFrameThatFollowsTheOneBeforeSetsTheClock) {
  const FrameRunCase& c = GetParam();
  set_rate("1");
  f.panel.controls.UpdateEnable.set_value(1);
  for (const ByteString& frame : c.frames) f.port.feed(frame);
  if (c.frames.front()[0] == ' ') {
    std::vector<std::string> times, expected;
    for (const auto& call : f.clock.calls) times.push_back(time_of_call(call));
    for (const auto& call : c.calls) expected.push_back(time_of_call(call));
    EXPECT_EQ(times, expected);
  } else {
    EXPECT_EQ(f.clock.calls, c.calls);
  }
  std::size_t disagree = 0;
  for (const auto& notice : f.notifier.notices)
    if (notice.find("does not name the second after the frame before it") != std::string::npos) ++disagree;
  EXPECT_EQ(disagree, c.disagree_notices) << ::testing::PrintToString(f.notifier.notices);
}

INSTANTIATE_TEST_SUITE_P(
    ClockUpdate, FramesInARow,
    ::testing::Values(FrameRunCase{"a_garbled_time_and_the_frame_after_it_set_nothing",
                                   {"12-16-26  LOC 10:00:01\r", "12-16-26  LOC 10:00:02\r", "12-16-26  LOC 10:07:03\r",
                                    "12-16-26  LOC 10:00:04\r", "12-16-26  LOC 10:00:05\r"},
                                   {"set 2026-12-16 10:00:02", "set 2026-12-16 10:00:05"},
                                   1},
                      FrameRunCase{"a_garbled_date_sets_nothing",
                                   {"12-16-26  LOC 10:00:01\r", "12-19-26  LOC 10:00:02\r", "12-16-26  LOC 10:00:03\r"},
                                   {},
                                   1},
                      FrameRunCase{"a_lost_frame_waits_for_the_next_pair",
                                   {"12-16-26  LOC 10:00:01\r", "12-16-26  LOC 10:00:03\r", "12-16-26  LOC 10:00:04\r"},
                                   {"set 2026-12-16 10:00:04"},
                                   1},
                      FrameRunCase{"midnight_and_the_end_of_the_year",
                                   {"12-31-26  LOC 23:59:58\r", "12-31-26  LOC 23:59:59\r", "01-01-27  LOC 00:00:00\r",
                                    "01-01-27  LOC 00:00:01\r"},
                                   {"set 2026-12-31 23:59:59", "set 2027-01-01 00:00:00", "set 2027-01-01 00:00:01"},
                                   0},
                      FrameRunCase{"without_date_the_time_alone_is_checked",
                                   {"        LOC 23:59:59\r", "        LOC 00:00:00\r", "        LOC 00:00:02\r"},
                                   {"set 00:00:00"},
                                   1}),
    [](const auto& info) { return std::string(info.param.legend); });

// A date that does not read is told once by its kind, though every frame
// quotes its own text; the time of day is set all the same.
TEST_F(ClockUpdate, ADateThatDoesNotReadIsToldOnceAndTheTimeIsSet) {
  set_rate("1");
  f.panel.controls.UpdateEnable.set_value(1);
  for (const char* frame : {"1x-16-26  LOC 10:00:01\r", "1y-16-26  LOC 10:00:02\r", "1z-16-26  LOC 10:00:03\r"})
    f.port.feed(frame);
  ASSERT_EQ(f.clock.calls.size(), 2u);
  EXPECT_EQ(time_of_call(f.clock.calls[1]), "10:00:03");
  ASSERT_EQ(f.notifier.notices.size(), 1u) << ::testing::PrintToString(f.notifier.notices);
  EXPECT_NE(f.notifier.notices[0].find("set the PC's time of day but not its date"), std::string::npos)
      << f.notifier.notices[0];
  EXPECT_NE(f.notifier.notices[0].find("\"1y-16-2026\""), std::string::npos) << f.notifier.notices[0];
}

struct RateCase {
  std::string text;
  int rate;
};

class UpdatePeriod : public ClockUpdate, public ::testing::WithParamInterface<RateCase> {};

TEST_P(UpdatePeriod, TextGivesTheRateAndItIsSaved) {
  const RateCase& c = GetParam();
  f.panel.controls.UpdateVal.set_text("77");
  f.panel.state.Secctr = 5;
  f.panel.controls.UpdateVal.set_text(c.text);
  EXPECT_EQ(f.panel.state.UpdateRate, c.rate);
  EXPECT_EQ(update_rate_of(c.text), c.rate);
  EXPECT_EQ(saved(Setting::UpdatePeriod), std::to_string(c.rate));
  EXPECT_EQ(f.panel.state.Secctr, 5);
}

INSTANTIATE_TEST_SUITE_P(ClockUpdate, UpdatePeriod,
                         ::testing::Values(RateCase{"", 1}, RateCase{"0", 1}, RateCase{"0007", 7},
                                           RateCase{"9999", 9999}, RateCase{"-5", 5}, RateCase{"2.5", 2},
                                           RateCase{"3.5", 4}, RateCase{"12ab", 12}, RateCase{"0.4", 1},
                                           // Past what the countdown holds: the longest period.
                                           RateCase{"1e5", 32767}));

TEST_F(ClockUpdate, TypingThirtyIntoAnEmptyBoxSavesThreeThenThirty) {
  f.panel.controls.UpdateVal.type('3');
  EXPECT_EQ(f.panel.state.UpdateRate, 3);
  EXPECT_EQ(saved(Setting::UpdatePeriod), "3");
  f.panel.controls.UpdateVal.type('0');
  EXPECT_EQ(f.panel.state.UpdateRate, 30);
  EXPECT_EQ(saved(Setting::UpdatePeriod), "30");
}

}  // namespace
}  // namespace tarvel
