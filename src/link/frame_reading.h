#pragma once
// What a complete frame names, read from DateString and TimeString as the
// master clock writes them, and whether it follows the frame before it.
// Every complete frame is read, whether or not the clock is to be set: the
// next one is checked against it, and the timing measures every one.
#include <optional>
#include <string>

#include "core/calendar.h"
#include "core/complete_frame.h"
#include "core/failure.h"

namespace tarvel {

// The kinds of the failures that reading a frame or checking it may give.
inline constexpr const char* kDateAgainstOrder = "date against its order";
inline constexpr const char* kFramesDisagree = "frames disagree";
inline constexpr const char* kBeyondInstants = "beyond instants";

// What the reading of the master clock's date goes by besides its text.
struct DateRules {
  // The master clock's order, when DateOrder sets it or it was learned.
  std::optional<DayMonthOrder> known;
  // The order of the user's date conventions: the last resort.
  DayMonthOrder conventions = DayMonthOrder::month_first;
};

// How the order of day and month was settled for a date.
enum class DateBasis {
  known,         // the order set or learned
  one_reading,   // only one order gives a date of the calendar, or both give the same
  near_pc_date,  // of two dates, the only one within kNearDays of the PC's own date
  conventions,   // the user's date conventions
};

struct ClockDate {
  CalendarDate date;
  DateBasis basis = DateBasis::known;
  // The order it was read in; none when both orders give the same date.
  std::optional<DayMonthOrder> order;
  // The date shows the master clock's order by itself (a day above 12):
  // the order can be learned from it.
  bool teaches() const { return basis == DateBasis::one_reading && order.has_value(); }
  // The order rests on an assumption: the PC's own date, or the user's.
  bool assumed() const { return basis == DateBasis::near_pc_date || basis == DateBasis::conventions; }
};

// The master clock's date as DateString holds it ("12-11-2026"), as a date
// of the calendar, in this order of precedence: the known order; the one
// order that gives a date of the calendar; of two that do, the one within
// kNearDays of the PC's own date `pc_today` (the two lie at least 27 days
// apart, so never both); else the order of the user's conventions. A PC's
// date far from both readings never keeps the date from being read. Throws
// a Failure of kind "date unreadable" when no order gives a date, and of
// kind kDateAgainstOrder when the known order does not.
ClockDate read_clock_date(const std::string& text, const CalendarDate& pc_today, const DateRules& rules);
inline constexpr int kNearDays = 13;

struct FrameReading {
  CompleteFrame frame;
  // How the date was read, when it was.
  std::optional<ClockDate> clock_date;
  // Why the time or the date the frame carries did not read, or why its
  // instant does not exist here (the hour skipped when the clocks go
  // forward) or cannot be held (outside 1677 to 2262: a PC's clock that
  // reads past 2262 puts a frame without a date there).
  std::optional<Failure> time_failure;
  std::optional<Failure> date_failure;
  std::optional<Failure> instant_failure;
};

// Reads a complete frame that arrived at `arrival`, after `previous`, the
// frame before it since the start, a port change or a recovery (none
// otherwise); a frame kGapBetweenFrames or more after it is the first after
// a gap all the same. The time "00:00:00" is the master clock's "no time"
// unless the frame before named 23:59:59; six blank date characters are
// its "no date".
FrameReading read_complete_frame(const std::string& date_string, const std::string& time_string,
                                 const ArrivalTime& arrival, const std::optional<CompleteFrame>& previous,
                                 const DateRules& rules);

// "16 December 2026": a date as messages name it.
std::string in_words(const CalendarDate& date);

// The frames quoted as messages name them: "\"12-16-2026 10:00:05\"".
std::string quoted_frame(const std::string& date_string, const std::string& time_string);

}  // namespace tarvel
