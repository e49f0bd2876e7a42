// The instant the PC's clock is set to, from its current time, the frame's
// texts and a fixed local time zone: around midnight and around both
// daylight-saving changes of 2026 in Germany (summer time from 29 March
// 02:00 CET, which becomes 03:00 CEST, to 25 October 03:00 CEST, which
// becomes 02:00 CET again).
#include "link/clock_target.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "core/failure.h"
#include "support/failure_matchers.h"
#include "support/local_zone.h"

namespace tarvel {
namespace {

using testing::kBerlinRules;
using testing::kUtc;
using testing::LocalZone;
using testing::utc;
using testing::utc_text;

// Picks which of the three functions under test a case calls: the time of day alone, the date
// alone keeping the PC's local time of day, or both from one frame.
enum class Set { time, date, both };

// One row of the table below; the texts are parsed inside the test, so a row reads as the user and
// the log would write it.
struct TargetCase {
  const char* name;
  const char* zone;
  const char* now;  // UTC
  Set set;
  // Empty in the time-only cases, since only the date and both cases read it, with
  // DayMonthOrder::month_first.
  const char* date;  // month first
  const char* time;
  // Compared as text with utc_text's output, so the date cases that keep a fraction write it with
  // nine digits (10:20:30.250000000Z), while cases with a whole second have none.
  const char* expect;  // UTC, or the start of... nullptr: the local time does not exist
};

// GoogleTest calls this to print a parameter; printing just the name keeps failure messages short
// instead of dumping the struct's bytes.
void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

// Holds no state: each case's zone, clock and texts come from its TargetCase.
class ClockTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(ClockTarget, IsTheInstantExpected) {
  const auto& c = GetParam();
  // Made first and kept to the end of the body, so every call below runs in the case's zone.
  LocalZone zone(c.zone);
  const timespec now = utc(c.now);
  // A lambda, so a refused case can hand it uncalled to ThrowsFailure, which catches the throw,
  // while the others call it once.
  const auto target = [&] {
    switch (c.set) {
      case Set::time:
        return instant_with_time_of_day(now, read_time_of_day(c.time));
      case Set::date:
        // Dereferenced without a check: every date text in the table reads as a date.
        return instant_on_date_keeping_time_of_day(now, *read_date_in_order(c.date, DayMonthOrder::month_first));
      // Falls out of the switch so that the one return after it serves both, and every path of the
      // lambda returns.
      case Set::both:
        break;
    }
    return instant_of_date_and_time(now, *read_date_in_order(c.date, DayMonthOrder::month_first),
                                    read_time_of_day(c.time));
  };
  // Besides the kind of refusal, the message must name the day the clocks were put forward.
  if (c.expect == nullptr) {
    // Every refused case lies in the hour skipped on 29 March.
    EXPECT_THAT(target, testing::ThrowsFailure(::testing::AllOf(::testing::HasSubstr("does not exist"),
                                                                ::testing::HasSubstr("put forward on 2026-03-29"))));
  } else {
    EXPECT_EQ(utc_text(target()), c.expect);
  }
}

// The nearest instant wins: in local_midnight_in_winter, now 23:00:00.5 UTC is 00:00:00.5 CET on
// 17 December, so 23:59:59 goes 1.5 s back to 22:59:59Z rather than almost a day ahead. In the
// repeated hour, now 00:30 UTC is 02:30 CEST, so 02:30:01 is the first pass, 00:30:01Z; now 01:30
// UTC is 02:30 CET, so 02:29:59 is the second pass, 01:29:59Z. both_in_summer shows that a date
// and time far from now are still taken as written.
INSTANTIATE_TEST_SUITE_P(Cases, ClockTarget,
                         ::testing::Values(
                             // Time of day only: the nearest instant with it.
                             TargetCase{"ahead_just_after_midnight_goes_back_a_day", kUtc, "2026-12-17 00:00:00.5",
                                        Set::time, "", "23:59:59", "2026-12-16 23:59:59Z"},
                             TargetCase{"behind_just_before_midnight_goes_to_next_day", kUtc, "2026-12-16 23:59:58.7",
                                        Set::time, "", "00:00:01", "2026-12-17 00:00:01Z"},
                             TargetCase{"ahead_at_new_year_goes_back_a_year", kUtc, "2027-01-01 00:00:00.2", Set::time,
                                        "", "23:59:59", "2026-12-31 23:59:59Z"},
                             TargetCase{"same_second_drops_the_fraction", kUtc, "2026-12-16 12:00:00.3", Set::time, "",
                                        "12:00:00", "2026-12-16 12:00:00Z"},
                             TargetCase{"ten_hours_behind_stays_today", kUtc, "2026-12-16 03:00:00", Set::time, "",
                                        "13:00:00", "2026-12-16 13:00:00Z"},
                             TargetCase{"local_midnight_in_winter", kBerlinRules, "2026-12-16 23:00:00.5", Set::time,
                                        "", "23:59:59", "2026-12-16 22:59:59Z"},
                             TargetCase{"local_midnight_in_summer", kBerlinRules, "2026-07-01 21:59:59.5", Set::time,
                                        "", "00:00:00", "2026-07-01 22:00:00Z"},
                             TargetCase{"repeated_hour_first_pass", kBerlinRules, "2026-10-25 00:30:00", Set::time, "",
                                        "02:30:01", "2026-10-25 00:30:01Z"},
                             TargetCase{"repeated_hour_second_pass", kBerlinRules, "2026-10-25 01:30:00", Set::time, "",
                                        "02:29:59", "2026-10-25 01:29:59Z"},
                             TargetCase{"clocks_going_back_take_the_repeated_hour", kBerlinRules,
                                        "2026-10-25 00:59:59.5", Set::time, "", "02:00:00", "2026-10-25 01:00:00Z"},
                             TargetCase{"last_second_of_summer_time", kBerlinRules, "2026-10-25 00:59:59.5", Set::time,
                                        "", "02:59:59", "2026-10-25 00:59:59Z"},
                             TargetCase{"clocks_going_forward", kBerlinRules, "2026-03-29 00:59:59.5", Set::time, "",
                                        "03:00:00", "2026-03-29 01:00:00Z"},
                             TargetCase{"last_second_before_the_skipped_hour", kBerlinRules, "2026-03-29 00:59:59",
                                        Set::time, "", "01:59:59", "2026-03-29 00:59:59Z"},
                             TargetCase{"skipped_hour_is_refused", kBerlinRules, "2026-03-29 01:10:00", Set::time, "",
                                        "02:30:00", nullptr},
                             TargetCase{"skipped_hour_just_after_the_change", kBerlinRules, "2026-03-29 01:00:00.5",
                                        Set::time, "", "02:00:00", nullptr},
                             // Date only: the local time of day of the PC is kept, to the nanosecond.
                             TargetCase{"date_keeps_time_of_day", kUtc, "2026-12-16 10:20:30.25", Set::date,
                                        "12-18-2026", "", "2026-12-18 10:20:30.250000000Z"},
                             TargetCase{"date_going_back", kUtc, "2027-01-01 00:00:00.5", Set::date, "12-31-2026", "",
                                        "2026-12-31 00:00:00.500000000Z"},
                             TargetCase{"date_into_summer_keeps_local_time", kBerlinRules, "2026-12-16 09:20:30",
                                        Set::date, "07-01-2026", "", "2026-07-01 08:20:30Z"},
                             TargetCase{"date_into_repeated_hour_keeps_winter_offset", kBerlinRules,
                                        "2026-10-26 01:30:00", Set::date, "10-25-2026", "", "2026-10-25 01:30:00Z"},
                             TargetCase{"date_into_repeated_hour_keeps_summer_offset", kBerlinRules,
                                        "2026-10-24 00:30:00", Set::date, "10-25-2026", "", "2026-10-25 00:30:00Z"},
                             TargetCase{"date_into_skipped_hour_is_refused", kBerlinRules, "2026-03-28 01:30:00",
                                        Set::date, "03-29-2026", "", nullptr},
                             // Both from one frame: one instant.
                             TargetCase{"both_just_after_midnight", kUtc, "2026-12-17 00:00:00.5", Set::both,
                                        "12-16-2026", "23:59:59", "2026-12-16 23:59:59Z"},
                             TargetCase{"both_in_winter", kBerlinRules, "2026-12-17 00:00:00", Set::both, "12-17-2026",
                                        "00:59:58", "2026-12-16 23:59:58Z"},
                             TargetCase{"both_in_summer", kBerlinRules, "2020-01-01 00:00:00", Set::both, "07-01-2026",
                                        "12:00:00", "2026-07-01 10:00:00Z"},
                             TargetCase{"both_repeated_hour_nearer_first", kBerlinRules, "2026-10-25 00:31:00",
                                        Set::both, "10-25-2026", "02:30:00", "2026-10-25 00:30:00Z"},
                             TargetCase{"both_repeated_hour_nearer_second", kBerlinRules, "2026-10-25 01:29:00",
                                        Set::both, "10-25-2026", "02:30:00", "2026-10-25 01:30:00Z"},
                             TargetCase{"both_skipped_hour_is_refused", kBerlinRules, "2026-03-29 01:10:00", Set::both,
                                        "03-29-2026", "02:30:00", nullptr},
                             TargetCase{"both_far_in_the_future", kUtc, "1970-01-01 00:00:10", Set::both, "12-31-9999",
                                        "23:59:59", "9999-12-31 23:59:59Z"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Frames keep coming through the skipped hour; the user is told once for
// each kind of failure, so each reads the same.
TEST(ClockTargetSkippedHour, FailsAlikeForEveryTimeInIt) {
  LocalZone zone(kBerlinRules);
  // 01:10 UTC is already 03:10 CEST, just after the hour from 02:00 to 03:00 was skipped.
  const timespec now = utc("2026-03-29 01:10:00");
  std::string first;
  std::string second;
  try {
    // 02:10 local does not exist that day, so this throws and only the description is kept.
    instant_with_time_of_day(now, read_time_of_day("02:10:00"));
  } catch (const Failure& failure) {
    first = failure.description();
  }
  // Takes the other road, date and time together, into the same skipped hour a minute later, to
  // show the minute does not change the text.
  try {
    instant_of_date_and_time(now, *read_date_in_order("03-29-2026", DayMonthOrder::month_first),
                             read_time_of_day("02:11:00"));
  } catch (const Failure& failure) {
    second = failure.description();
  }
  // Without this, two calls that both failed to throw would leave two empty strings that compare
  // equal.
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, second);
}

// The time zone database's Germany, where installed, gives what the rules give.
TEST(ClockTargetRealZone, EuropeBerlinAgreesWithTheRules) {
  // Skipped rather than failed, since the rules-based zone above already covers the same instants
  // without the database.
  if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin"))
    GTEST_SKIP() << "no time zone database: install the Debian package tzdata (scripts/install-deps.sh does)";
  // The same instants as the repeated hour, the change to summer time and winter midnight cases of
  // the table, each with the time of day to set.
  const std::pair<const char*, const char*> cases[] = {{"2026-10-25 00:30:00", "02:30:01"},
                                                       {"2026-10-25 01:30:00", "02:29:59"},
                                                       {"2026-10-25 00:59:59.5", "02:00:00"},
                                                       {"2026-03-29 00:59:59.5", "03:00:00"},
                                                       {"2026-12-16 23:00:00.5", "23:59:59"}};
  for (const auto& [now, time] : cases) {
    // Names the failing pair in the output, since one loop checks them all.
    SCOPED_TRACE(std::string(now) + " set to " + time);
    std::string by_rules;
    std::string by_database;
    {
      // Each zone lives in its own block, so one is gone before the other is made and the two
      // never overlap.
      LocalZone zone(kBerlinRules);
      by_rules = utc_text(instant_with_time_of_day(utc(now), read_time_of_day(time)));
    }
    {
      LocalZone zone("Europe/Berlin");
      by_database = utc_text(instant_with_time_of_day(utc(now), read_time_of_day(time)));
    }
    // Compared as text, so both zones must give the same second and the same fraction.
    EXPECT_EQ(by_database, by_rules);
  }
  // The database must refuse the skipped hour too; only the kind of Failure is checked here, not
  // its message.
  LocalZone zone("Europe/Berlin");
  EXPECT_THROW(instant_with_time_of_day(utc("2026-03-29 01:10:00"), read_time_of_day("02:30:00")), Failure);
}

}  // namespace
}  // namespace tarvel
