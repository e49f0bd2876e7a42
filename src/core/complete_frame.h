#pragma once
// A complete time frame as the link hands it on: when its carriage return
// arrived, what it names, and whether it follows the frame before it.
#include <optional>

#include "core/calendar.h"
#include "core/instant.h"

namespace tarvel {

struct CompleteFrame {
  ArrivalTime arrival;
  // The time of day it gives; none when the time does not read, or is the
  // master clock's "no time" (00:00:00 that does not follow 23:59:59).
  std::optional<TimeOfDay> time;
  // The date it gives, read in the master clock's order; none when it
  // carries no date or the date does not read.
  std::optional<CalendarDate> date;
  // The instant it names in the local time zone: its date and time, or, with
  // no date, the instant with its time of day nearest to the arrival. None
  // without a time, or in the hour skipped when the clocks go forward.
  std::optional<Nanoseconds> instant;
  // It names the second after the complete frame before it (on the date and
  // time when both carry a readable date, on the time alone otherwise); for
  // a frame without time, the same day or the next.
  bool follows_previous = false;
  // A clock update set the PC's clock from it.
  bool clock_set = false;
};

}  // namespace tarvel
