#pragma once
// The instant the PC's clock is set to, worked out from the PC's current
// time, the texts of a frame and the local time zone (TZ, as localtime_r
// reads it). Pure functions, so that midnight and the daylight-saving changes
// can be tested exactly. Each throws a Failure when the local time asked for
// does not exist (the hour skipped when the clocks are put forward).
#include <ctime>

#include "link/clock_texts.h"

namespace tarvel {

// The PC's own local date (that of `now`) at that local time of day: a
// frame without a date keeps the PC's date, however far the PC's time of
// day is from the frame's. Except across midnight: when the two lie within
// kNearMidnightSeconds of each other on either side of it, the day before or
// after (a PC a second ahead just after midnight goes back to the day
// before). In the hour that repeats when the clocks go back, the one nearer
// to `now`.
timespec instant_with_time_of_day(const timespec& now, const TimeOfDay& time);
inline constexpr int kNearMidnightSeconds = 10 * 60;

// That local date at the local time of day of `now`, to the nanosecond. In an
// hour that repeats, the one with the offset from UTC in force now (else
// the earlier one).
timespec instant_on_date_keeping_time_of_day(const timespec& now, const CalendarDate& date);

// That local date and time of day; in an hour that repeats, the one nearer
// to `now`.
timespec instant_of_date_and_time(const timespec& now, const CalendarDate& date, const TimeOfDay& time);

// The local date and time of day of an instant.
CalendarDate local_date_of(const timespec& instant);
TimeOfDay local_time_of(const timespec& instant);

// The kind of the failure for a local time in the hour that is skipped.
inline constexpr const char* kSkippedHour = "skipped hour";

}  // namespace tarvel
