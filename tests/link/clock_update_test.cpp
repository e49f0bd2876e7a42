// The clock update every UpdateRate complete frames, and the two controls
// that govern it, on the panel of doubles: frames arrive through the port in
// memory, settings go to the store in memory. The system clock is a
// recording double: tests never set this machine's clock.
#include "link/clock_update.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "link/port_selection.h"
#include "support/local_zone.h"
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

// ---- Frames at the moments the test gives -----------------------------------

// Each frame arrives `seconds` after the start of the test, by the PC's
// clock and the monotonic clock alike, and the recording clock answers that
// time; the PC's clock reads `pc_start` at the start.
class TimedFrames : public ClockUpdate {
 protected:
  void send_at(Nanoseconds seconds, const ByteString& frame) {
    const ArrivalTime arrival{pc_start + seconds * kNanosecondsPerSecond,
                              kMonotonicStart + seconds * kNanosecondsPerSecond};
    f.clock.realtime = arrival.realtime;
    f.clock.monotonic = arrival.monotonic;
    f.port.feed(frame, arrival);
  }
  // "12-16-26" at 10:00:00 plus `seconds`.
  static ByteString dated_frame(int seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "12-16-26  abcd%02d:%02d:%02d\r", 10 + seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
  }
  std::vector<std::string> notices_with(const std::string& piece) const {
    std::vector<std::string> found;
    for (const auto& notice : f.notifier.notices)
      if (notice.find(piece) != std::string::npos) found.push_back(notice);
    return found;
  }
  std::vector<std::string> log_lines_with(const std::string& piece) const {
    std::vector<std::string> found;
    for (const auto& line : f.log.lines)
      if (line.find(piece) != std::string::npos) found.push_back(line);
    return found;
  }

  static constexpr Nanoseconds kMonotonicStart = 1000 * kNanosecondsPerSecond;
  testing::LocalZone zone{testing::kUtc};
  // 2026-12-16 10:00:00 UTC, as the frames name it.
  Nanoseconds pc_start = to_nanoseconds(testing::utc("2026-12-16 10:00:00"));
};

// The frame at an update skips a second: refused as perhaps garbled, and
// the next frame that follows sets the clock at once, as the message says;
// the countdown keeps its rhythm.
TEST_F(TimedFrames, ARefusedUpdateIsRetriedAtTheNextFrameThatAgrees) {
  set_rate("10");
  f.panel.controls.UpdateEnable.set_value(1);
  for (int n = 1; n <= 11; ++n) send_at(n, frame(n));
  send_at(12, frame(13));  // the 12th frame, at an update, names a second too late
  for (int n = 14; n <= 23; ++n) send_at(n - 1, frame(n));
  EXPECT_EQ(f.clock.calls, calls_for({2, 14, 23}));
  EXPECT_EQ(notices_with("The clock is set from the next frame that does").size(), 1u)
      << ::testing::PrintToString(f.notifier.notices);
}

// After a port change or a pause of 3 s, the first frame has none before
// it: said as such in the log, not told as garbled, and the next sets.
TEST_F(TimedFrames, TheFirstFrameAfterAGapIsNotCalledGarbled) {
  set_rate("1");
  f.panel.controls.UpdateEnable.set_value(1);
  send_at(1, frame(1));
  send_at(2, frame(2));
  // No frame for 3 s (the line was disturbed, the master clock restarted).
  send_at(5, frame(5));
  send_at(6, frame(6));
  // The port chosen again: its first frame follows none.
  f.panel.controls.CommSel.set_list_index(2);
  ASSERT_EQ(f.panel.state.PortError, 0) << ::testing::PrintToString(f.alerts.events);
  send_at(7, frame(7));
  send_at(8, frame(8));
  EXPECT_EQ(f.clock.calls, calls_for({2, 6, 8}));
  EXPECT_TRUE(notices_with("garbled").empty()) << ::testing::PrintToString(f.notifier.notices);
  EXPECT_EQ(log_lines_with("the first frame after a gap is not used").size(), 2u)
      << ::testing::PrintToString(f.log.lines);
}

// A healthy master clock at "Update Period" 1 for two hours: the first
// update has a line of its own, the others one line an hour, with how many
// there were, the largest step and the mean offset. (The PC's clock reads
// 1 ms behind at each frame.)
TEST_F(TimedFrames, AtPeriodOneTheLogTellsTheFirstUpdateThenOneLineAnHour) {
  set_rate("1");
  f.panel.controls.UpdateEnable.set_value(1);
  pc_start -= 1'000'000;
  for (int s = 0; s <= 7201; ++s) send_at(s, dated_frame(s));
  ASSERT_EQ(f.clock.calls.size(), 7201u);
  const auto& lines = f.log.lines;
  ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
  EXPECT_NE(lines[0].find("learned that the master clock writes its date with the month first"), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("set the PC's clock from the master clock's frame \"12-16-2026 10:00:01\""),
            std::string::npos)
      << lines[1];
  for (const std::string& summary : {lines[2], lines[3]}) {
    EXPECT_NE(summary.find("set the PC's clock from the master clock 3600 times since "), std::string::npos) << summary;
    EXPECT_NE(summary.find("the largest step +1.000 ms, the mean offset +1.000 ms"), std::string::npos) << summary;
  }
  // A large step is worth its own line again; so is the first of updates
  // that fail, with what was asked, and the update after it.
  pc_start -= 2 * kNanosecondsPerSecond;
  send_at(7202, dated_frame(7202));
  f.clock.fail_with = "not permitted";
  send_at(7203, dated_frame(7203));
  send_at(7204, dated_frame(7204));
  f.clock.fail_with.clear();
  send_at(7205, dated_frame(7205));
  ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[5].rfind("could not set the PC's clock to 2026-12-16 12:00:03.000 from the master clock's frame "
                           "\"12-16-2026 12:00:03\": not permitted",
                           0),
            0u)
      << lines[5];
}

// A frame garbled on the line may show a day above 12 where the master
// clock wrote none: it follows no frame, and teaches nothing.
TEST_F(TimedFrames, AGarbledDateTeachesNoOrder) {
  set_rate("1");
  f.panel.controls.UpdateEnable.set_value(1);
  pc_start = to_nanoseconds(testing::utc("2000-01-01 12:00:00"));
  send_at(0, "01-05-27  LOC 10:00:00\r");
  send_at(1, "31-05-27  LOC 10:00:01\r");  // "01" garbled to "31": only 31 May reads
  send_at(2, "01-05-27  LOC 10:00:02\r");
  send_at(3, "01-05-27  LOC 10:00:03\r");
  EXPECT_FALSE(f.panel.date_order.has_value());
  EXPECT_EQ(f.store.get_setting("", key(Setting::DateOrder), "<unset>"), "<unset>");
  // Read as the desktop writes dates (the month first), said once.
  EXPECT_EQ(f.clock.calls, std::vector<std::string>{"set 2027-01-05 10:00:03"});
}

// A day-first master clock whose PC's clock reads 2000: its first dates
// read both ways and are read as the desktop writes them (the month first),
// told once; a day above 12 teaches the order, which is saved once, and the
// update then corrects the date, saying why.
TEST_F(TimedFrames, TheOrderLearnedIsSavedOnceAndCorrectsADateAssumedBefore) {
  set_rate("1");
  f.panel.controls.UpdateEnable.set_value(1);
  pc_start = to_nanoseconds(testing::utc("2000-01-01 12:00:00"));
  send_at(0, "12-01-27  LOC 23:59:58\r");
  send_at(1, "12-01-27  LOC 23:59:59\r");
  send_at(2, "13-01-27  LOC 00:00:00\r");  // 13 January: not the second after 1 December
  send_at(3, "13-01-27  LOC 00:00:01\r");
  send_at(4, "13-01-27  LOC 00:00:02\r");
  send_at(5, "12-01-27  LOC 00:00:03\r");  // a garbled day: read as learned, 12 January
  EXPECT_EQ(f.clock.calls, (std::vector<std::string>{"set 2027-12-01 23:59:59", "set 2027-01-13 00:00:01",
                                                     "set 2027-01-13 00:00:02"}));
  std::vector<std::string> orders_saved;
  for (const auto& [key_saved, value] : f.store.saves)
    if (key_saved == key(Setting::DateOrder)) orders_saved.push_back(value);
  EXPECT_EQ(orders_saved, std::vector<std::string>{"day-first"});
  EXPECT_EQ(f.panel.date_order, DayMonthOrder::day_first);
  EXPECT_EQ(notices_with("reads both ways").size(), 1u) << ::testing::PrintToString(f.notifier.notices);
  EXPECT_EQ(log_lines_with("learned that the master clock writes its date with the day first").size(), 1u)
      << ::testing::PrintToString(f.log.lines);
  const auto corrected = log_lines_with("this update corrects the PC's date");
  ASSERT_EQ(corrected.size(), 1u) << ::testing::PrintToString(f.log.lines);
  EXPECT_NE(corrected[0].find("\"13-01-2027 00:00:01\""), std::string::npos) << corrected[0];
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
