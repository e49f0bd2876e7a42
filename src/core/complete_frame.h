#pragma once
// A complete time frame as the link hands it on: when its carriage return
// arrived, what it names, whether it follows the frame before it, and what
// the clock update did with it.
#include <optional>
#include <string>

#include "core/calendar.h"
#include "core/instant.h"

namespace tarvel {

// Frames come once a second. After this long without a complete frame the
// display says so, and the next frame is the first after a gap.
inline constexpr Nanoseconds kGapBetweenFrames = 3 * kNanosecondsPerSecond;

struct ClockUpdateRecord {
  Nanoseconds when = 0;  // the PC's real time, before the update
  std::string result;    // "set, a step of +12.500 ms", or why not
};

struct CompleteFrame {
  ArrivalTime arrival;
  // The time of day it gives; none when the time does not read, or is the
  // master clock's "no time" (00:00:00 that does not follow 23:59:59).
  std::optional<TimeOfDay> time;
  // The date it gives, read in the master clock's order; none when it
  // carries no date or the date does not read.
  std::optional<CalendarDate> date;
  // Its date lies before date_floor(): nothing is set or fed from it.
  bool before_floor = false;
  // The instant it names in the local time zone: its date and time, or, with
  // no date, the instant with its time of day nearest to the arrival. None
  // without a time, or in the hour skipped when the clocks go forward.
  std::optional<Nanoseconds> instant;
  // The true time when its carriage return arrived: the instant plus the
  // line delay. None without an instant.
  std::optional<Nanoseconds> true_time;
  // No frame came before it since the start, a port change, a recovery of
  // the port or kGapBetweenFrames without frames: it has none to follow.
  bool after_gap = false;
  // It names the second after the complete frame before it (on the date and
  // time when both carry a readable date, on the time alone otherwise); for
  // a frame without time, the same day or the next.
  bool follows_previous = false;
  // A clock update set the PC's clock from it.
  bool clock_set = false;
  // What the clock update did at this frame, when one was due and allowed.
  std::optional<ClockUpdateRecord> update;
};

}  // namespace tarvel
