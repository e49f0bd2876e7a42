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
  const FrameReading reading = read_complete_frame(c.date, c.time, ArrivalTime{c.arrival, 0}, {}, {});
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

using Order = std::optional<DayMonthOrder>;
constexpr DayMonthOrder kMonth = DayMonthOrder::month_first;
constexpr DayMonthOrder kDay = DayMonthOrder::day_first;
const std::string kBlankDate(6, ' ');

// The clock update at a frame a second after the one before it, on the
// panel of doubles: the PC's clock is the recording double, which answers
// the PC's time of the row (tests never set the real one); what it was
// asked to set, or what the user was told.
struct UpdateCase {
  const char* name;
  const char* pc_now;         // UTC
  std::string date;           // DateString: six characters, "20" and the year digits, or six blanks
  const char* previous_time;  // of the frame a second before, with the same date
  const char* time;
  const char* sets;                    // UTC, or nullptr when nothing is set
  const char* told;                    // a piece of a notice told, or "" for none at all
  Order date_order = std::nullopt;     // DateOrder, as set or learned before
  DayMonthOrder conventions = kMonth;  // the order of the user's LC_TIME
  const char* zone = testing::kUtc;
};

void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.name; }

class ClockUpdateReadsTheFrame : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(ClockUpdateReadsTheFrame, AsksForTheInstantTheFrameNamesOrSaysWhyNot) {
  const UpdateCase& c = GetParam();
  LocalZone zone(c.zone);
  testing::PanelOnDoubles<testing::FeedingPort> p;
  p.panel.controls.UpdateEnable.set_value(1);
  p.panel.state.UpdateRate = 1;
  p.panel.state.Secctr = 2;
  p.panel.date_order = c.date_order;
  p.panel.conventions_date_order = c.conventions;
  std::optional<ClockUpdateRecord> recorded;
  p.panel.on_complete_frame = [&](const CompleteFrame& frame) { recorded = frame.update; };

  // The frame before, a second earlier, then the frame itself, each handed
  // to the update with its arrival as the receive handler hands it.
  const Nanoseconds now = to_nanoseconds(utc(c.pc_now));
  constexpr Nanoseconds kMonotonic = 1000 * kNanosecondsPerSecond;
  p.clock.monotonic = kMonotonic;
  p.clock.realtime = now - kNanosecondsPerSecond;
  p.panel.state.DateString = c.date;
  p.panel.state.TimeString = c.previous_time;
  clock_update(p.panel, {*p.clock.realtime, kMonotonic - kNanosecondsPerSecond});  // counts down to 1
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
  // Every outcome is recorded for the time quality view, and none reaches
  // the receive recovery, which would close the port.
  ASSERT_TRUE(recorded.has_value());
  EXPECT_EQ(recorded->result.rfind("set, ", 0) == 0, c.sets != nullptr) << recorded->result;
  EXPECT_TRUE(p.port.calls.empty()) << ::testing::PrintToString(p.port.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ClockUpdateReadsTheFrame,
    ::testing::Values(
        // A month-first master clock on 11 December: both readings are dates,
        // the one near the PC's date wins, on any locale; it is an
        // assumption, and said so once.
        UpdateCase{"ambiguous_date_read_near_the_pc", "2026-12-11 10:00:02.5", "12-11-2026", "10:00:01", "10:00:02",
                   "2026-12-11 10:00:02Z", "within 13 days of the PC's own date"},
        UpdateCase{"ambiguous_date_read_near_the_pc_on_a_day_first_desktop", "2026-12-11 10:00:02.5", "12-11-2026",
                   "10:00:01", "10:00:02", "2026-12-11 10:00:02Z", "within 13 days of the PC's own date", std::nullopt,
                   kDay},
        // A day above 12 reads one way only, and teaches it (the log says so).
        UpdateCase{"day_above_twelve_month_first", "2026-12-13 10:00:02.5", "12-13-2026", "10:00:01", "10:00:02",
                   "2026-12-13 10:00:02Z", ""},
        UpdateCase{"day_above_twelve_day_first", "2026-12-13 10:00:02.5", "13-12-2026", "10:00:01", "10:00:02",
                   "2026-12-13 10:00:02Z", ""},
        // A PC a few days off still picks the reading near it: the other lies
        // a month away.
        UpdateCase{"pc_a_week_behind", "2026-12-04 10:00:02.5", "12-11-2026", "10:00:01", "10:00:02",
                   "2026-12-11 10:00:02Z", "reads both ways"},
        UpdateCase{"start_of_a_month", "2026-12-01 00:00:30.5", "12-01-2026", "00:00:29", "00:00:30",
                   "2026-12-01 00:00:30Z", "reads both ways"},
        UpdateCase{"start_of_a_year_day_first_clock", "2027-01-02 10:00:02.5", "02-01-2027", "10:00:01", "10:00:02",
                   "2027-01-02 10:00:02Z", "reads both ways"},
        UpdateCase{"end_of_a_year", "2026-12-31 23:59:59.5", "12-31-2026", "23:59:58", "23:59:59",
                   "2026-12-31 23:59:59Z", ""},
        UpdateCase{"end_of_a_month", "2026-11-30 23:59:59.5", "11-30-2026", "23:59:58", "23:59:59",
                   "2026-11-30 23:59:59Z", ""},
        // The PC's date far from both readings never keeps the date from
        // being set: the order of the desktop's conventions, said once.
        UpdateCase{"pc_date_far_from_both_readings", "1970-01-01 10:00:02.5", "12-11-2026", "10:00:01", "10:00:02",
                   "2026-12-11 10:00:02Z", "with the month first, as your date conventions (LC_TIME) write it"},
        // A PC whose clock battery died: the master clock's date and time at
        // the first update, in the order known, or the desktop's.
        UpdateCase{"dead_battery_ambiguous_date_month_first_desktop", "2000-01-01 12:00:00.5", "03-04-2027", "14:22:04",
                   "14:22:05", "2027-03-04 14:22:05Z", "DateOrder=month-first or DateOrder=day-first"},
        UpdateCase{"dead_battery_ambiguous_date_day_first_desktop", "2000-01-01 12:00:00.5", "03-04-2027", "14:22:04",
                   "14:22:05", "2027-04-03 14:22:05Z", "with the day first, as your date conventions", std::nullopt,
                   kDay},
        UpdateCase{"dead_battery_ambiguous_date_order_known", "2000-01-01 12:00:00.5", "03-04-2027", "14:22:04",
                   "14:22:05", "2027-04-03 14:22:05Z", "", kDay, kMonth},
        UpdateCase{"dead_battery_unambiguous_date", "2000-01-01 12:00:00.5", "12-16-2026", "14:22:04", "14:22:05",
                   "2026-12-16 14:22:05Z", ""},
        UpdateCase{"dead_battery_blank_date_keeps_the_pc_date", "2000-01-01 12:00:00.5", kBlankDate, "14:22:04",
                   "14:22:05", "2000-01-01 14:22:05Z", ""},
        // A PC 23 days ahead: the order known gives 2 January; not known, the
        // reading within 13 days of the PC's date, said as such.
        UpdateCase{"pc_weeks_ahead_order_known", "2027-01-25 10:00:02.5", "02-01-2027", "10:00:01", "10:00:02",
                   "2027-01-02 10:00:02Z", "", kDay},
        UpdateCase{"pc_weeks_ahead_order_not_known", "2027-01-25 10:00:02.5", "01-02-2027", "10:00:01", "10:00:02",
                   "2027-02-01 10:00:02Z", "within 13 days of the PC's own date", std::nullopt, kDay},
        // Date and time fail apart.
        UpdateCase{"unreadable_date_sets_the_time", "2026-12-11 10:00:02.5", "xx-yy-2026", "10:00:01", "10:00:02",
                   "2026-12-11 10:00:02Z", "\"xx-yy-2026\""},
        UpdateCase{"no_date_in_either_order", "2026-12-11 10:00:02.5", "13-13-2026", "10:00:01", "10:00:02",
                   "2026-12-11 10:00:02Z", "whichever of its first two numbers is the month"},
        UpdateCase{"date_against_the_order_set_sets_the_time", "2026-12-16 10:00:02.5", "13-12-2026", "10:00:01",
                   "10:00:02", "2026-12-16 10:00:02Z", "set DateOrder=day-first", kMonth},
        UpdateCase{"unreadable_time_sets_the_date", "2026-12-10 10:00:02.5", "12-11-2026", "1x:00:01", "1x:00:02",
                   "2026-12-11 10:00:02.500000000Z", "\"1x:00:02\""},
        UpdateCase{"neither_reads_time_told", "2026-12-11 10:00:02.5", "xx-yy-2026", "1x:00:01", "1x:00:02", nullptr,
                   "\"1x:00:02\""},
        UpdateCase{"neither_reads_date_told", "2026-12-11 10:00:02.5", "xx-yy-2026", "1x:00:01", "1x:00:02", nullptr,
                   "\"xx-yy-2026\""},
        // The master clock's receiver has no time yet: no time, no date.
        UpdateCase{"neither_named", "2026-12-11 10:00:02.5", kBlankDate, "00:00:00", "00:00:00", nullptr,
                   "names neither a time of day nor a date"},
        // Without a date the time alone, on the PC's own date, however far
        // the PC's time of day is from the frame's...
        UpdateCase{"time_only_pc_13_hours_behind", "2026-12-11 02:00:00.5", kBlankDate, "14:59:59", "15:00:00",
                   "2026-12-11 15:00:00Z", ""},
        UpdateCase{"time_only_eleven_minutes_across_midnight_keeps_the_date", "2026-12-16 23:49:00.5", kBlankDate,
                   "00:00:01", "00:00:02", "2026-12-16 00:00:02Z", ""},
        // ...except within 10 minutes across midnight, on either side.
        UpdateCase{"time_only_just_before_midnight", "2026-12-11 00:00:00.5", kBlankDate, "23:59:58", "23:59:59",
                   "2026-12-10 23:59:59Z", ""},
        UpdateCase{"time_only_just_after_midnight", "2026-12-16 23:59:58.7", kBlankDate, "00:00:01", "00:00:02",
                   "2026-12-17 00:00:02Z", ""},
        // A date alone (the time 00:00:00 is the master clock's "no time")
        // near the PC's midnight waits, and says so.
        UpdateCase{"date_alone_near_midnight_waits", "2026-12-16 23:55:00.5", "12-17-2026", "00:00:00", "00:00:00",
                   nullptr, "within 10 minutes of midnight"},
        // The local time asked for lies in the hour skipped when the clocks
        // go forward: told, and the port is left alone.
        UpdateCase{"date_alone_into_the_skipped_hour", "2026-03-28 01:30:00", "03-29-2026", "00:00:00", "00:00:00",
                   nullptr, "put forward on 2026-03-29", std::nullopt, kMonth, testing::kBerlinRules},
        UpdateCase{"time_in_the_skipped_hour", "2026-03-29 01:10:00", "03-29-2026", "02:29:59", "02:30:00", nullptr,
                   "does not exist here", std::nullopt, kMonth, testing::kBerlinRules},
        // A receiver that lost 1,024 weeks: a date before this Tarvel.
        UpdateCase{"date_before_the_build", "2026-12-16 10:00:02.5", "05-01-2007", "10:00:01", "10:00:02", nullptr,
                   "1,024 weeks", kMonth}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvel
