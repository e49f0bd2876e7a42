// When the simulator's live frames go out: which second each names when the
// simulated clock runs ahead of or behind the PC's clock, when each of its
// characters is due, and how the pacing follows a PC clock that is stepped.
// Pure: the PC's time is passed in, no clock is read.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "clocksim/frame_builder.h"
#include "clocksim/frame_pacer.h"
#include "clocksim/piece_source.h"
#include "clocksim/schedule.h"
#include "support/local_zone.h"

namespace tarvel::clocksim {
namespace {

using testing::LocalZone;

// Nanoseconds in a millisecond; offsets and times below are all in Nanos.
constexpr Nanos kMs = 1'000'000;

// Whole seconds times kNanosPerSecond plus the nanoseconds, so "2026-12-16 14:05:08.4" gives its
// second times 10^9 plus 400'000'000.
Nanos utc_ns(const std::string& text) {
  const timespec t = testing::utc(text);
  return static_cast<Nanos>(t.tv_sec) * kNanosPerSecond + t.tv_nsec;
}

// Only for failure messages; "?" covers a value outside the three named marks.
const char* name_of(Mark mark) {
  switch (mark) {
    case Mark::none:
      return "none";
    case Mark::start:
      return "start";
    case Mark::end:
      return "end";
  }
  return "?";
}

struct NamingCase {
  const char* legend;
  const char* pc_time;  // UTC, the local zone of these cases
  Nanos offset;
  Mark mark;
  std::string frame;
  friend void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.legend; }
};

class FrameNaming : public ::testing::TestWithParam<NamingCase> {
 protected:
  // Fixed to UTC so that the PC times above and the dates and times in the expected frames are
  // read in the same zone.
  LocalZone zone{testing::kUtc};
};

TEST_P(FrameNaming, TheNextFrameNamesTheSimulatedClocksNextSecond) {
  const NamingCase& c = GetParam();
  // The second the next frame names, found from the PC time, the marking and the offset of the
  // simulated clock; the frame is then built from that second alone.
  const std::time_t second = first_frame_second(utc_ns(c.pc_time), c.mark, c.offset);
  EXPECT_EQ(build_time_frame_at(second), c.frame) << name_of(c.mark);
}

// E.g. ahead_past_midnight: 23:59:59.2 plus 900 ms is 00:00:00.1 on the simulated clock, so the
// next second is 00:00:01 of the next day; behind_half_a_second: 00:00:00.3 minus 800 ms is
// 23:59:59.5, so the frame names 00:00:00.
INSTANTIATE_TEST_SUITE_P(
    Offsets, FrameNaming,
    ::testing::Values(
        NamingCase{"same_clock", "2026-12-16 14:05:08.4", 0, Mark::none, "12-16-26  LOC 14:05:09\r"},
        NamingCase{"due_right_now", "2026-12-16 14:05:09", 0, Mark::start, "12-16-26  LOC 14:05:09\r"},
        NamingCase{"ahead_not_yet_midnight", "2026-12-16 23:59:58.95", 40 * kMs, Mark::start,
                   "12-16-26  LOC 23:59:59\r"},
        NamingCase{"ahead_past_midnight", "2026-12-16 23:59:59.2", 900 * kMs, Mark::start, "12-17-26  LOC 00:00:01\r"},
        NamingCase{"ahead_into_the_new_year", "2026-12-31 23:59:59.5", 600 * kMs, Mark::none,
                   "01-01-27  LOC 00:00:01\r"},
        NamingCase{"behind_still_the_old_year", "2027-01-01 00:00:00.1", -1500 * kMs, Mark::none,
                   "12-31-26  LOC 23:59:59\r"},
        NamingCase{"behind_half_a_second", "2027-01-01 00:00:00.3", -800 * kMs, Mark::end, "01-01-27  LOC 00:00:00\r"},
        NamingCase{"ahead_past_february", "2027-02-28 23:59:59.5", 1000 * kMs, Mark::none, "03-01-27  LOC 00:00:01\r"},
        NamingCase{"ahead_into_leap_day", "2028-02-28 23:59:59.5", 1000 * kMs, Mark::none, "02-29-28  LOC 00:00:01\r"},
        NamingCase{"behind_past_april", "2027-05-01 00:00:00.5", -2000 * kMs, Mark::start, "04-30-27  LOC 23:59:59\r"},
        NamingCase{"fraction_of_a_millisecond_ahead", "2026-12-16 23:59:59.9999", 200'000, Mark::none,
                   "12-17-26  LOC 00:00:01\r"},
        // The CR of 12:00:00 would be complete at 12:00:00, but its first
        // character was due 22/960 s before, at 11:59:59.97604.
        NamingCase{"end_too_late_for_the_coming_second", "2026-06-30 11:59:59.98", 0, Mark::end,
                   "06-30-26  LOC 12:00:01\r"},
        NamingCase{"end_in_time_for_the_coming_second", "2026-06-30 11:59:59.976", 0, Mark::end,
                   "06-30-26  LOC 12:00:00\r"},
        NamingCase{"start_in_time_for_the_coming_second", "2026-06-30 11:59:59.98", 0, Mark::start,
                   "06-30-26  LOC 12:00:00\r"},
        NamingCase{"a_day_ahead", "2026-12-31 12:00:00.5", 86'400'000 * kMs, Mark::none, "01-01-27  LOC 12:00:01\r"},
        NamingCase{"a_day_behind", "2027-03-01 00:00:00.5", -86'400'000 * kMs, Mark::end, "02-28-27  LOC 00:00:01\r"}),
    [](const auto& info) { return std::string(info.param.legend); });

struct ScheduleCase {
  const char* legend;
  Mark mark;
  Nanos offset;
  // When the first start bit begins, from the second the frame names; the
  // stop bit of character k then ends (k + 1)/960 s later.
  double line_start_ms;
  // When the CR, character 22, is due, in milliseconds from the named second.
  double cr_due_ms;
  friend void PrintTo(const ScheduleCase& c, std::ostream* os) { *os << c.legend; }
};

class CharacterSchedule : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(CharacterSchedule, EachCharacterIsDueWhenItsStopBitEnds) {
  const ScheduleCase& c = GetParam();
  const std::time_t second = 1'797'397'200;  // 2026-12-16 05:00:00 UTC
  const Nanos named = static_cast<Nanos>(second) * kNanosPerSecond;
  // One due time per character of the frame, in nanoseconds of the PC's clock.
  const std::vector<Nanos> due = character_due_times(second, c.mark, c.offset);
  ASSERT_EQ(due.size(), kFrameLength);
  // Checked on its own so that a wrong CR time shows apart from the per-character checks; the
  // tolerance of 1e-6 ms is one nanosecond.
  EXPECT_NEAR(static_cast<double>(due[22] - named) / kMs, c.cr_due_ms, 1e-6);
  for (std::size_t k = 0; k < due.size(); ++k) {
    // Unmarked, every character is due at the line start; marked, character k is due (k + 1)
    // characters of 1/960 s each after it, so character 0 at about 1.042 ms.
    const double stop_bit_ends = c.mark == Mark::none ? c.line_start_ms : c.line_start_ms + (k + 1) * 1000.0 / 960;
    EXPECT_NEAR(static_cast<double>(due[k] - named) / kMs, stop_bit_ends, 1e-6) << "character " << k;
  }
}

// E.g. start: the line starts on the second and the CR is due after 23 characters, 23000/960 ≈
// 23.958 ms; end: the line starts 23.958 ms early so the CR completes on the second. An offset
// ahead moves everything earlier (5 ms ahead gives -5), one behind later; 1'500 ns is 0.0015 ms.
INSTANTIATE_TEST_SUITE_P(Markings, CharacterSchedule,
                         ::testing::Values(
                             // Without a marking the whole frame is due at once.
                             ScheduleCase{"whole_on_the_second", Mark::none, 0, 0, 0},
                             ScheduleCase{"whole_5_ms_ahead", Mark::none, 5 * kMs, -5, -5},
                             ScheduleCase{"whole_250_ms_behind", Mark::none, -250 * kMs, 250, 250},
                             ScheduleCase{"start", Mark::start, 0, 0, 23'000.0 / 960},
                             ScheduleCase{"start_5_ms_ahead", Mark::start, 5 * kMs, -5, 23'000.0 / 960 - 5},
                             ScheduleCase{"end", Mark::end, 0, -23'000.0 / 960, 0},
                             ScheduleCase{"end_250_ms_behind", Mark::end, -250 * kMs, 250 - 23'000.0 / 960, 250},
                             ScheduleCase{"end_a_fraction_ahead", Mark::end, 1'500, -0.0015 - 23'000.0 / 960, -0.0015}),
                         [](const auto& info) { return std::string(info.param.legend); });

// The pacing of live frames, driven with PC times passed in.
class Pacing : public ::testing::Test {
 protected:
  // UTC, so the times passed in and the frames built read alike.
  LocalZone zone{testing::kUtc};
  PieceSource source{FrameOptions{false, "LOC "}};
  // Half a second before 12:00:00, so the first frame planned from it names 12:00:00.
  const Nanos noon = utc_ns("2026-06-30 11:59:59.5");
};

TEST_F(Pacing, AMarkedFrameGoesOutOneCharacterAtATimeEachWhenDue) {
  FramePacer pacer(source, Mark::end, 5 * kMs);
  pacer.restart(noon);
  // The expected due times, worked out independently for the second 12:00:00; the integer division
  // leaves whole seconds.
  const std::vector<Nanos> due =
      character_due_times(utc_ns("2026-06-30 12:00:00") / kNanosPerSecond, Mark::end, 5 * kMs);
  std::string sent;
  for (std::size_t k = 0; k < kFrameLength; ++k) {
    // One nanosecond early, the pacer already reports the exact due time of the coming character.
    ASSERT_EQ(pacer.next_due(due[k] - 1), due[k]) << k;
    EXPECT_EQ(pacer.take(due[k] - 1).characters, "") << "character " << k << " went out early";
    // Exactly on its due time one character goes out, and only the CR ends the frame.
    const FramePacer::Due now = pacer.take(due[k]);
    EXPECT_EQ(now.characters.size(), 1u) << k;
    EXPECT_EQ(now.ends_frame, k + 1 == kFrameLength) << k;
    sent += now.characters;
  }
  EXPECT_EQ(sent, "06-30-26  LOC 12:00:00\r");
  // The next frame names the next second.
  const Nanos next = pacer.next_due(due.back());
  EXPECT_EQ(next, character_due_times(utc_ns("2026-06-30 12:00:01") / kNanosPerSecond, Mark::end, 5 * kMs)[0]);
  EXPECT_EQ(pacer.take(next).characters, "0");
}

TEST_F(Pacing, AnUnmarkedFrameGoesOutWhole) {
  // 250 ms behind, so the frame naming 12:00:00 is due when the PC reads 12:00:00.25.
  FramePacer pacer(source, Mark::none, -250 * kMs);
  pacer.restart(noon);
  const Nanos due = pacer.next_due(noon);
  EXPECT_EQ(due, utc_ns("2026-06-30 12:00:00.25"));
  const FramePacer::Due now = pacer.take(due);
  EXPECT_EQ(now.characters, "06-30-26  LOC 12:00:00\r");
  EXPECT_TRUE(now.ends_frame);
  EXPECT_EQ(pacer.next_due(due), utc_ns("2026-06-30 12:00:01.25"));
}

TEST_F(Pacing, ALateCharacterStillGoesOutAndTheFrameKeepsItsSecond) {
  FramePacer pacer(source, Mark::start, 0);
  pacer.restart(noon);
  // 300 ms after the first character was due, long after the whole frame should have gone out.
  const Nanos late = pacer.next_due(noon) + 300 * kMs;
  EXPECT_EQ(pacer.take(late).characters, "0");
  std::string rest;
  // All the remaining characters come from takes at that same late time, and the frame still names
  // 12:00:00 rather than a later second.
  for (int i = 0; i < 22; ++i) rest += pacer.take(late).characters;
  EXPECT_EQ(rest, "6-30-26  LOC 12:00:00\r");
}

struct StepCase {
  const char* legend;
  Nanos step;  // of the PC's clock, after the pacing was planned
  std::string first_after;
  friend void PrintTo(const StepCase& c, std::ostream* os) { *os << c.legend; }
};

// Reuses the Pacing fixture, its zone, source and noon, with one step of the PC's clock per case.
class ClockSteps : public Pacing, public ::testing::WithParamInterface<StepCase> {};

// A PC clock set back an hour must not hold the frames back an hour, nor one
// set ahead send an hour of them at once.
TEST_P(ClockSteps, ThePacingStartsAfreshFromTheNewTime) {
  FramePacer pacer(source, Mark::start, 0);
  pacer.restart(noon);
  // The PC time after the step; the pacer, planned at noon, is never told of the step except
  // through the times passed to it.
  const Nanos now = noon + GetParam().step;
  const Nanos due = pacer.next_due(now);
  EXPECT_GE(due, now);
  // At most a second to wait, whichever way the clock was stepped.
  EXPECT_LE(due, now + kNanosPerSecond);
  std::string frame;
  // Each take is given the due time next_due reports from the stepped time, so the characters of
  // the first frame after the step come out in order.
  for (std::size_t k = 0; k < kFrameLength; ++k) frame += pacer.take(pacer.next_due(now)).characters;
  EXPECT_EQ(frame, GetParam().first_after);
}

// E.g. back 50 ms: 11:59:59.45 still waits for 12:00:00; back an hour: 10:59:59.5 gives 11:00:00;
// ahead a day: 12:00:00 of July 1.
INSTANTIATE_TEST_SUITE_P(
    Steps, ClockSteps,
    ::testing::Values(StepCase{"back_50_ms_is_waited_out", -50 * kMs, "06-30-26  LOC 12:00:00\r"},
                      StepCase{"back_an_hour", -3600 * kNanosPerSecond, "06-30-26  LOC 11:00:00\r"},
                      StepCase{"back_two_seconds", -2 * kNanosPerSecond, "06-30-26  LOC 11:59:58\r"},
                      StepCase{"ahead_an_hour", 3600 * kNanosPerSecond, "06-30-26  LOC 13:00:00\r"},
                      StepCase{"ahead_a_day", 86'400 * kNanosPerSecond, "07-01-26  LOC 12:00:00\r"}),
    [](const auto& info) { return std::string(info.param.legend); });

}  // namespace
}  // namespace tarvel::clocksim
