/*
 * Turns the rebuilt date and time texts of one complete frame into a CompleteFrame and judges it
 * against the frame before. read_complete_frame reads the time, then the date through
 * read_clock_date, then the instant these name, and last whether the frame follows the previous
 * one. read_clock_date chooses month-first or day-first by the known order, by which reading is a
 * date, by nearness to the PC's date, or by the user's conventions. Each reading failure is kept
 * in the FrameReading rather than thrown, so a frame with an unreadable date still carries its
 * time, and the reverse.
 */
#include "link/frame_reading.h"

#include <algorithm>
#include <cstdlib>

#include "core/quoted.h"
#include "link/clock_target.h"
#include "link/clock_texts.h"
#include "link/frame_texts.h"

namespace tarvel {
namespace {

// Seconds counted in the frame's own wall time with no time zone, so consecutive frames differ by
// exactly 1 even across midnight or a month's end.
std::int64_t wall_second(const CalendarDate& date, const TimeOfDay& time) {
  return days_since_1970(date) * kSecondsPerDay + seconds_of_day(time);
}

bool follows(const std::optional<CompleteFrame>& previous, const CompleteFrame& frame) {
  if (!previous) return false;
  if (frame.time) {
    if (!previous->time) return false;
    if (frame.date && previous->date) {
      // Example: 31 December 2026 23:59:59, then 1 January 2027 00:00:00, are one wall second
      // apart.
      return wall_second(*previous->date, *previous->time) + 1 == wall_second(*frame.date, *frame.time);
    }
    // Without both dates only the time of day is compared, wrapping at midnight: after 23:59:59,
    // (86399 + 1) % 86400 = 0 is 00:00:00.
    return (seconds_of_day(*previous->time) + 1) % kSecondsPerDay == seconds_of_day(*frame.time);
  }
  // No time: the date alone, the same day or the next.
  if (!frame.date || !previous->date) return false;
  const std::int64_t days = days_since_1970(*frame.date) - days_since_1970(*previous->date);
  return days == 0 || days == 1;
}

}  // namespace

std::string in_words(const CalendarDate& date) {
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  // Needs a month from 1 to 12, which read_date_in_order ensures for any date it returns.
  return std::to_string(date.day) + " " + kMonths[date.month - 1] + " " + std::to_string(date.year);
}

ClockDate read_clock_date(const std::string& text, const CalendarDate& pc_today, const DateRules& rules) {
  const auto month_first = read_date_in_order(text, DayMonthOrder::month_first);
  const auto day_first = read_date_in_order(text, DayMonthOrder::day_first);
  if (!month_first && !day_first) {
    throw Failure(quoted(text) + " is not a date of the calendar, whichever of its first two numbers is the month.",
                  kDateUnreadable);
  }
  const auto in_order = [&](DayMonthOrder order) {
    return order == DayMonthOrder::month_first ? month_first : day_first;
  };
  // With the order known, only that reading counts: a date that is none in it is refused, not read
  // the other way.
  if (rules.known) {
    const DayMonthOrder other =
        *rules.known == DayMonthOrder::month_first ? DayMonthOrder::day_first : DayMonthOrder::month_first;
    if (const auto date = in_order(*rules.known)) return {*date, DateBasis::known, rules.known};
    throw Failure("The master clock's date " + quoted(text) + " is no date with " +
                      std::string(words_of(*rules.known)) + ", the order DateOrder names (" +
                      std::string(name_of(*rules.known)) + "). If the master clock writes " +
                      std::string(words_of(other)) + ", set DateOrder=" + std::string(name_of(other)) +
                      " in the section [Timing] of Tarvel's settings file.",
                  kDateAgainstOrder);
  }
  // Only one reading is a date when one of the first two numbers is above 12, which shows the
  // order.
  if (!day_first) return {*month_first, DateBasis::one_reading, DayMonthOrder::month_first};
  if (!month_first) return {*day_first, DateBasis::one_reading, DayMonthOrder::day_first};
  // Both readings give the same day when the two numbers are equal, such as "05-05-2026": the date
  // is sure but shows no order.
  if (*month_first == *day_first) return {*day_first, DateBasis::one_reading, std::nullopt};

  const std::int64_t today = days_since_1970(pc_today);
  const bool month_first_near = std::llabs(days_since_1970(*month_first) - today) <= kNearDays;
  const bool day_first_near = std::llabs(days_since_1970(*day_first) - today) <= kNearDays;
  // Whichever reading alone lies within kNearDays of the PC's date is taken; when both or neither
  // do, the user's conventions decide.
  if (month_first_near != day_first_near) {
    const DayMonthOrder order = month_first_near ? DayMonthOrder::month_first : DayMonthOrder::day_first;
    return {*in_order(order), DateBasis::near_pc_date, order};
  }
  return {*in_order(rules.conventions), DateBasis::conventions, rules.conventions};
}

FrameReading read_complete_frame(const std::string& date_string, const std::string& time_string,
                                 const ArrivalTime& arrival, const std::optional<CompleteFrame>& previous_frame,
                                 const DateRules& rules) {
  FrameReading reading;
  CompleteFrame& frame = reading.frame;
  frame.arrival = arrival;
  const timespec arrived = to_timespec(arrival.realtime);
  // A frame long after the one before it has none to follow either.
  frame.after_gap = !previous_frame || arrival.monotonic - previous_frame->arrival.monotonic >= kGapBetweenFrames;
  const std::optional<CompleteFrame> previous = frame.after_gap ? std::nullopt : previous_frame;

  try {
    const TimeOfDay time = read_time_of_day(time_string);
    // The master clock sends 00:00:00 when it has no time, and at midnight.
    const bool midnight = previous && previous->time && *previous->time == TimeOfDay{23, 59, 59};
    if (time != TimeOfDay{} || midnight) frame.time = time;
  } catch (const Failure& failure) {
    reading.time_failure = failure;
  }
  if (date_string != kNoDate) {
    try {
      reading.clock_date = read_clock_date(date_string, local_date_of(arrived), rules);
      frame.date = reading.clock_date->date;
      // The date is kept even before the floor, so the callers can name it when they refuse the
      // frame.
      frame.before_floor = *frame.date < date_floor();
    } catch (const Failure& failure) {
      reading.date_failure = failure;
    }
  }
  if (frame.time) {
    try {
      // Without a date, the time is placed on the PC's date at arrival, or on the day before or
      // after when near midnight.
      const timespec instant = frame.date ? instant_of_date_and_time(arrived, *frame.date, *frame.time)
                                          : instant_with_time_of_day(arrived, *frame.time);
      // Held as the nearest instant that can be, it would name another time.
      frame.instant = exact_nanoseconds(instant);
      if (!frame.instant) {
        throw Failure("the master clock's frame " + quoted_frame(date_string, time_string) + " names a moment " +
                          (frame.date ? "" : "on the PC's own date, which is ") +
                          "outside 21 September 1677 to 11 April 2262, the span in which Tarvel sets the PC's clock.",
                      kBeyondInstants);
      }
    } catch (const Failure& failure) {
      reading.instant_failure = failure;
    }
  }
  // Given the gap-cleared previous, a frame after a gap never follows.
  frame.follows_previous = follows(previous, frame);
  return reading;
}

std::string quoted_frame(const std::string& date_string, const std::string& time_string) {
  return quoted(date_string + " " + time_string);
}

}  // namespace tarvel
