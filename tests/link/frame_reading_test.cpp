// Frames read as the receive road reads them. A frame whose moment
// nanoseconds cannot hold (before 21 September 1677 or after 11 April 2262)
// has no instant and says why: held as the nearest instant that can be, it
// would name another time of day than the frame's. And the clock update
// reading a frame: the instant it asks for, or what it tells.
#include "link/frame_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "link/clock_update.h"
#include "link/frame_texts.h"
#include "support/feeding_port.h"
#include "support/local_zone.h"
#include "support/recording_doubles.h"

namespace tarvel {
namespace {

using testing::kBerlinRules;
using testing::LocalZone;
using testing::utc;
using testing::utc_text;

struct FrameCase {
  const char* name;
  std::string date;
  const char* time;
  Nanoseconds arrival;
  bool has_instant;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class FrameInstant : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameInstant, IsHeldExactlyOrFailsSayingWhy) {
  LocalZone zone(kBerlinRules);
  const FrameCase& c = GetParam();
  const FrameReading reading = read_complete_frame(c.date, c.time, ArrivalTime{c.arrival, 0}, {});
  ASSERT_TRUE(reading.frame.time.has_value());
  EXPECT_EQ(reading.frame.instant.has_value(), c.has_instant);
  if (c.has_instant) return;
  ASSERT_TRUE(reading.instant_failure.has_value());
  EXPECT_EQ(reading.instant_failure->kind(), kBeyondInstants);
  EXPECT_NE(reading.instant_failure->description().find(quoted_frame(c.date, c.time)), std::string::npos)
      << reading.instant_failure->description();
}

const Nanoseconds k2026 = to_nanoseconds(utc("2026-12-16 09:00:00"));
// A PC's clock that reads 2385 arrives held as the last instant there is,
// 11 April 2262 23:47:16 UTC: noon in Berlin nearest to it is the 12th.
const Nanoseconds kPast2262 = to_nanoseconds(utc("2385-06-01 00:00:00"));

INSTANTIATE_TEST_SUITE_P(Frames, FrameInstant,
                         ::testing::Values(FrameCase{"in_2026", "12-16-2026", "10:00:05", k2026, true},
                                           FrameCase{"dated_past_2262", "12-31-2300", "12:00:00", k2026, false},
                                           FrameCase{"dated_before_1677", "01-01-1600", "12:00:00", k2026, false},
                                           FrameCase{"no_date_on_a_pc_past_2262", kNoDate, "12:00:00", kPast2262,
                                                     false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The clock update reading frames ----------------------------------------

// The clock update at a frame that follows the one before it, on the panel
// of doubles: the PC's clock is the recording double, which answers the
// PC's time of the row; what it was asked to set, or what the user was told.
struct UpdateCase {
  const char* name;
  const char* pc_now;         // UTC
  const char* date;           // DateString: six characters, "20" and the year digits, or six blanks
  const char* previous_time;  // of the frame a second before, with the same date
  const char* time;
  const char* sets;  // UTC, or nullptr when nothing is set
  const char* told;  // a piece of the notice told, or "" for none
};

void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.name; }

class ClockUpdateReadsTheFrame : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(ClockUpdateReadsTheFrame, AsksForTheInstantTheFrameNamesOrSaysWhyNot) {
  const UpdateCase& c = GetParam();
  LocalZone zone(testing::kUtc);
  testing::PanelOnDoubles<testing::FeedingPort> p;
  p.panel.controls.UpdateEnable.set_value(1);
  p.panel.state.UpdateRate = 1;
  p.panel.state.Secctr = 2;

  // The frame before, a second earlier, then the frame itself, each handed
  // to the update with its arrival as the receive handler hands it.
  const Nanoseconds now = to_nanoseconds(utc(c.pc_now));
  constexpr Nanoseconds kMonotonic = 1000 * kNanosecondsPerSecond;
  p.clock.monotonic = kMonotonic;
  p.clock.realtime = now - kNanosecondsPerSecond;
  p.panel.state.DateString = c.date;
  p.panel.state.TimeString = c.previous_time;
  clock_update(p.panel, {*p.clock.realtime, kMonotonic});  // counts down to 1: nothing is set
  p.clock.realtime = now;
  p.panel.state.TimeString = c.time;
  clock_update(p.panel, {now, kMonotonic});

  std::vector<std::string> set_to;
  for (const Nanoseconds instant : p.clock.instants) set_to.push_back(utc_text(to_timespec(instant)));
  if (c.sets == nullptr) {
    EXPECT_TRUE(set_to.empty()) << ::testing::PrintToString(set_to);
  } else {
    EXPECT_EQ(set_to, std::vector<std::string>{c.sets});
  }
  const auto& notices = p.notifier.notices;
  if (std::string(c.told).empty()) {
    EXPECT_TRUE(notices.empty()) << ::testing::PrintToString(notices);
  } else {
    const auto told = std::find_if(notices.begin(), notices.end(),
                                   [&](const std::string& notice) { return notice.find(c.told) != std::string::npos; });
    EXPECT_NE(told, notices.end()) << ::testing::PrintToString(notices);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ClockUpdateReadsTheFrame,
    ::testing::Values(
        // A month-first master clock on 11 December: both readings are dates,
        // the one near the PC's date wins, on any locale.
        UpdateCase{"ambiguous_date_read_near_the_pc", "2026-12-11 10:00:02.5", "12-11-2026", "10:00:01", "10:00:02",
                   "2026-12-11 10:00:02Z", ""},
        UpdateCase{"day_above_twelve_month_first", "2026-12-13 10:00:02.5", "12-13-2026", "10:00:01", "10:00:02",
                   "2026-12-13 10:00:02Z", ""},
        UpdateCase{"day_above_twelve_day_first", "2026-12-13 10:00:02.5", "13-12-2026", "10:00:01", "10:00:02",
                   "2026-12-13 10:00:02Z", ""},
        // A PC a few days off still picks the reading near it: the other lies
        // a month away.
        UpdateCase{"pc_a_week_behind", "2026-12-04 10:00:02.5", "12-11-2026", "10:00:01", "10:00:02",
                   "2026-12-11 10:00:02Z", ""},
        UpdateCase{"start_of_a_month", "2026-12-01 00:00:30.5", "12-01-2026", "00:00:29", "00:00:30",
                   "2026-12-01 00:00:30Z", ""},
        UpdateCase{"start_of_a_year_day_first_clock", "2027-01-02 10:00:02.5", "02-01-2027", "10:00:01", "10:00:02",
                   "2027-01-02 10:00:02Z", ""},
        UpdateCase{"end_of_a_year", "2026-12-31 23:59:59.5", "12-31-2026", "23:59:58", "23:59:59",
                   "2026-12-31 23:59:59Z", ""},
        UpdateCase{"end_of_a_month", "2026-11-30 23:59:59.5", "11-30-2026", "23:59:58", "23:59:59",
                   "2026-11-30 23:59:59Z", ""},
        // The PC's date far from both readings: the time of day is set, the
        // date is not guessed.
        UpdateCase{"pc_date_far_from_both_readings", "1970-01-01 10:00:02.5", "12-11-2026", "10:00:01", "10:00:02",
                   "1970-01-01 10:00:02Z", "11 December 2026 or 12 November 2026"},
        // Date and time fail apart.
        UpdateCase{"unreadable_date_sets_the_time", "2026-12-11 10:00:02.5", "xx-yy-2026", "10:00:01", "10:00:02",
                   "2026-12-11 10:00:02Z", "\"xx-yy-2026\""},
        UpdateCase{"no_date_in_either_order", "2026-12-11 10:00:02.5", "13-13-2026", "10:00:01", "10:00:02",
                   "2026-12-11 10:00:02Z", "whichever of its first two numbers is the month"},
        UpdateCase{"unreadable_time_sets_the_date", "2026-12-10 10:00:02.5", "12-11-2026", "1x:00:01", "1x:00:02",
                   "2026-12-11 10:00:02.500000000Z", "\"1x:00:02\""},
        UpdateCase{"neither_reads_time_told", "2026-12-11 10:00:02.5", "xx-yy-2026", "1x:00:01", "1x:00:02", nullptr,
                   "\"1x:00:02\""},
        UpdateCase{"neither_reads_date_told", "2026-12-11 10:00:02.5", "xx-yy-2026", "1x:00:01", "1x:00:02", nullptr,
                   "\"xx-yy-2026\""},
        // Without date the time alone, at the nearest instant.
        UpdateCase{"time_only_just_before_midnight", "2026-12-11 00:00:00.5", "      ", "23:59:58", "23:59:59",
                   "2026-12-10 23:59:59Z", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvel
