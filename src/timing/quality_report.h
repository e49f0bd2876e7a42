#pragma once
// What the time quality view shows, built from what the timing keeps: the
// latest offset in words beside the median of the latest frames, the
// figures of the latest frames, the counts, the last clock update, the
// feeds to the time service, the age of the last frame, and the points of
// the offset plot. Plain text and numbers, so that the view only puts them
// on screen.
//
// The offset is the true time minus the PC's time at the frame's CR: above
// zero the PC is behind the master clock. "Rejected" frames are the complete
// frames that did not name the second after the frame before them; the
// clock update and the feeds refused them. The first frame after a start or
// a gap had no frame before it: it is refused too, but counted apart and
// not marked. Carriage returns that did not end a frame's form (the frame
// test) are counted apart, as malformed: they never became frames and have
// no offset.
#include <cstddef>
#include <string>
#include <vector>

#include "core/instant.h"
#include "core/timing_state.h"

namespace tarvel {

// The plot covers the frames of this long before now.
inline constexpr Nanoseconds kPlotSpan = 10 * 60 * kNanosecondsPerSecond;

struct PlotPoint {
  double minutes = 0;  // before now: from -10 to 0
  double offset_ms = 0;
  bool operator==(const PlotPoint&) const = default;
};

struct OffsetPlot {
  // Every frame of the span that has an offset, oldest first.
  std::vector<PlotPoint> offsets;
  // Those the PC's clock was set from, at the offset they showed before.
  std::vector<PlotPoint> clock_updates;
  // Those rejected (not the first after a gap).
  std::vector<PlotPoint> rejected;
  // Those beyond the offset axis, which follows the bulk of the offsets: a
  // frame read late on a busy PC, or garbled on the line, may be
  // milliseconds or seconds off. Every point and mark of such a frame is
  // drawn at the edge it lies beyond, and marked here too.
  std::vector<PlotPoint> outliers;
  // The offset axis: from low to high, the bulk of the offsets of the span
  // (bulk_of in timing/statistics.h), at least 1 ms wide.
  double low_ms = -1;
  double high_ms = 1;
  // Its labels' step: 1, 2 or 5 times a power of ten, about a sixth of it.
  double step_ms = 0.5;
  // Where its labels go, from low to high: the whole multiples of the step
  // within it, so that zero, where it is in the range, is exactly zero.
  std::vector<double> ticks_ms;
  // Decimals that the axis labels need at that step.
  int decimals = 1;
};

struct QualityReport {
  // "PC 0.8 ms ahead of the master clock", of the latest frame with an offset.
  std::string offset;
  // Beside it: "median of the last 60: PC 0.3 ms ahead"; empty without an
  // offset.
  std::string median;
  // No frame has come for kStaleAfter: the two above are no longer news,
  // and are shown dimmed as the date and time are.
  bool stale = false;
  // The median, the 90% range, the outliers, the mean and the standard
  // deviation over the latest frames.
  std::string statistics;
  // Frames received, rejected, first after a gap, and malformed; bytes
  // dropped when there were.
  std::string frames;
  std::string last_update;
  // "off, ..." or one line per feed.
  std::vector<std::string> time_service;
  std::string last_frame;
  OffsetPlot plot;
};

// `now`: the real and the monotonic time, read at once.
QualityReport quality_report(const TimingState& timing, ArrivalTime now);

// "0.4 s", "42 s", "12 min", "3 h 5 min".
std::string age_text(Nanoseconds age);

}  // namespace tarvel
