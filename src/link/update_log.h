#pragma once
// The log of the clock updates, kept quiet: an update that set the clock
// gets a line of its own when it is the first since the start, when its
// step is kLoudStep or more, when the update before it failed, or when
// there is more to say; the others are summed up in one line an hour (how
// many, the largest step, the mean offset). The time quality view shows
// every update all the same.
#include <string>

#include "core/instant.h"

namespace tarvel {

struct ControlPanel;

inline constexpr Nanoseconds kLoudStep = kNanosecondsPerSecond / 2;
inline constexpr Nanoseconds kSummaryEvery = 3600 * kNanosecondsPerSecond;

// The clock was set with a step of `step`; `line` is the update's own line,
// written when it is worth one or `also_say` is not empty (then after it).
void log_clock_set(ControlPanel& panel, Nanoseconds step, const std::string& line, const std::string& also_say = "");

// An update did not set the clock: the next that does gets its own line.
void note_update_failed(ControlPanel& panel);

}  // namespace tarvel
