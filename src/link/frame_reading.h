#pragma once
// What a complete frame names, read from DateString and TimeString as the
// master clock writes them, and whether it follows the frame before it.
// Every complete frame is read, whether or not the clock is to be set: the
// next one is checked against it, and the timing measures every one.
#include <optional>
#include <string>

#include "core/complete_frame.h"
#include "core/failure.h"

namespace tarvel {

// The kinds of the failures that reading a frame or checking it may give.
inline constexpr const char* kDateAmbiguous = "date ambiguous";
inline constexpr const char* kFramesDisagree = "frames disagree";
inline constexpr const char* kBeyondInstants = "beyond instants";

// The master clock's date as DateString holds it ("12-11-2026"), as a date
// of the calendar. The date is the master clock's text, so the order of day
// and month is the one that gives a date of the calendar; when both orders
// do (day and month both 1 to 12 and different), the one nearer to the PC's
// own date `pc_today`, which must lie within kNearDays of it. The two
// readings lie at least 27 days apart, so the nearer is then the only one
// within that reach and there is never a tie; when the PC's date is far from
// both, the date is not guessed. Throws a Failure of kind "date unreadable"
// or "date ambiguous" saying why.
CalendarDate read_clock_date(const std::string& text, const CalendarDate& pc_today);
inline constexpr int kNearDays = 13;

struct FrameReading {
  CompleteFrame frame;
  // Why the time or the date the frame carries did not read, or why its
  // instant does not exist here (the hour skipped when the clocks go
  // forward) or cannot be held (outside 1677 to 2262: a PC's clock that
  // reads past 2262 puts a frame without a date there).
  std::optional<Failure> time_failure;
  std::optional<Failure> date_failure;
  std::optional<Failure> instant_failure;
};

// Reads a complete frame that arrived at `arrival`. The time "00:00:00" is
// the master clock's "no time" unless the frame before named 23:59:59; six
// blank date characters are its "no date".
FrameReading read_complete_frame(const std::string& date_string, const std::string& time_string,
                                 const ArrivalTime& arrival, const std::optional<CompleteFrame>& previous);

// The frames quoted as messages name them: "\"12-16-2026 10:00:05\"".
std::string quoted_frame(const std::string& date_string, const std::string& time_string);

}  // namespace tarvel
