#pragma once
// The timing of the frames: how far the PC is from the master clock at each
// complete frame, kept for the time quality view; the samples for the
// system's time service; and whether frames still come.
#include <string>

#include "core/complete_frame.h"
#include "core/instant.h"

namespace tarvel {

struct ControlPanel;

// A complete frame has arrived (after the clock update): its offset, the
// true time at its arrival minus the PC's time then, is kept, and what the
// clock update did with it; a frame that passes the clock update's checks
// (it follows the frame before, and its date and time read, a date not
// before date_floor()) goes to each feed as one sample. The display is live again.
void record_frame(ControlPanel& panel, const CompleteFrame& frame);

// A carriage return came whose frame failed the frame test.
void record_failed_frame_test(ControlPanel& panel);

// Why no frame may be coming, as the link found it; the empty text when the
// link works again.
void record_link_problem(ControlPanel& panel, const std::string& why);

// Once a second. When no complete frame has come for kStaleAfter, the date
// and time display is dimmed, and it and the tray tip say since when and
// why, if known.
void check_frames_still_come(ControlPanel& panel);
inline constexpr Nanoseconds kStaleAfter = kGapBetweenFrames;

}  // namespace tarvel
