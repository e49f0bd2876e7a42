#pragma once
// The timing of the frames: how far the PC is from the master clock at each
// complete frame, kept for the time quality view; the samples for the
// system's time service; and whether frames still come.
#include "core/complete_frame.h"
#include "core/instant.h"

namespace tarvel {

struct ControlPanel;

// A complete frame has arrived (after the clock update): its offset, the
// true time at its arrival (its instant plus the line delay) minus the PC's
// time then, is kept; a frame that passes the clock update's checks (it
// follows the frame before, and its date and time read) goes to each feed
// as one sample. The display is live again.
void Frame_Complete(ControlPanel& panel, const CompleteFrame& frame);
// A frame that arrives longer than this after the frame before it follows a
// gap: one frame a second, and some lateness.
inline constexpr Nanoseconds kGap = 1500 * kNanosecondsPerSecond / 1000;

// Once a second. When no complete frame has come for kStaleAfter, the date
// and time display is dimmed, and it and the tray tip say since when and
// why, if known.
void Second_Tick(ControlPanel& panel);
inline constexpr Nanoseconds kStaleAfter = 3 * kNanosecondsPerSecond;

}  // namespace tarvel
