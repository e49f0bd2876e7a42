#pragma once
// The order in which the master clock writes its date (month or day first),
// which it keeps for good: set by the user as DateOrder, or learned once
// from a date that reads in one order only, or, while not known, assumed
// (the reading near the PC's own date, else the user's date conventions)
// and said once.
#include <optional>
#include <string>

#include "core/calendar.h"
#include "link/frame_reading.h"

namespace tarvel {

struct ControlPanel;

// What the reading of the frames' dates goes by now.
DateRules date_rules_of(const ControlPanel& panel);

// After a frame was read: learns the order from its date when the date
// shows it and the frame follows the one before (a frame garbled on the
// line teaches nothing), writing DateOrder once and saying so in the log;
// or says once that the order is assumed and how to set it.
void take_date_order(ControlPanel& panel, const FrameReading& reading, const std::string& date_string);

// When the clock is set from a frame's date: the words for the log when a
// learned order corrects a date read in another order before, or the empty
// text; and it remembers what this date rested on.
std::string date_order_correction(ControlPanel& panel, const FrameReading& reading);

}  // namespace tarvel
