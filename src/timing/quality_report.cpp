/*
 * Builds the text and plot of the time quality view from the panel's TimingState at a given
 * moment. quality_report calls one helper per line of the report; each reads the frame history,
 * the counters, the last clock update, the feed states or the link problem and turns it into a
 * sentence. plot_of places the records of the last kPlotSpan against minutes before now. The axis
 * comes from bulk_of, so extreme offsets are pinned to its edge and listed as outliers instead of
 * stretching the scale.
 */
#include "timing/quality_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/instant_text.h"
#include "core/io/time_service.h"
#include "core/settings_table.h"
#include "timing/frame_timing.h"
#include "timing/statistics.h"

namespace tarvel {
namespace {

constexpr Nanoseconds kNanosecondsPerMinute = 60 * kNanosecondsPerSecond;
// About this many steps on the offset axis.
constexpr double kOffsetSteps = 6;

// Output past 159 characters is cut off by snprintf; the result always ends inside the buffer.
std::string format(const char* pattern, auto... values) {
  char text[160];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

// "1 frame", "2 frames".
std::string count_of(std::size_t count, const char* thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

double to_ms(Nanoseconds ns) { return static_cast<double>(ns) / kNanosecondsPerMillisecond; }

std::string offset_text(const TimingState& timing) {
  // Searches from the newest record back, so frames whose time did not read are skipped. When none
  // has an offset, the text depends on whether any frame came at all.
  const auto latest = std::find_if(timing.frames.rbegin(), timing.frames.rend(),
                                   [](const FrameRecord& record) { return record.offset.has_value(); });
  if (latest == timing.frames.rend()) {
    return timing.frames_received == 0 ? "No frame from the master clock yet"
                                       : "No offset yet: no frame with a time that reads";
  }
  std::string text = offset_in_words(*latest->offset);
  // A frame that neither followed the one before nor came after a gap is rejected, as record_frame
  // counts it.
  if (!latest->follows_previous && !latest->after_gap) text += " (a rejected frame)";
  return text;
}

std::string median_text(const OffsetStatistics& s) {
  if (s.frames == 0) return "";
  const std::string of = "median of the last " + std::to_string(s.frames) + ": PC ";
  // Under 0.05 ms either way would print as "0.0", so it reads "on time". A positive median, true
  // time later than the PC's, reads as behind.
  if (std::fabs(s.median_ms) < 0.05) return of + "on time";
  return of + format("%.1f ms %s", std::fabs(s.median_ms), s.median_ms > 0 ? "behind" : "ahead");
}

std::string statistics_text(const OffsetStatistics& s) {
  if (s.frames == 0) return "none yet: no frame with a time that reads";
  // One frame has no spread, so only the median is given.
  if (s.frames == 1) return format("median %+.3f ms, from 1 frame: no spread yet", s.median_ms);
  std::string text =
      format("median %+.3f ms, 90%% from %+.3f to %+.3f ms, ", s.median_ms, s.percentile_5_ms, s.percentile_95_ms);
  text += s.outliers == 0 ? std::string("no outlier") : count_of(s.outliers, "outlier");
  text += format("; mean %+.3f ms, standard deviation %.3f ms", s.mean_ms, s.standard_deviation_ms);
  // Below kStatisticsFrames the count is added, so a short history shows as such.
  if (s.frames < kStatisticsFrames) text += " (from " + count_of(s.frames, "frame") + ")";
  return text;
}

std::string frames_text(const TimingState& timing) {
  std::string text = std::to_string(timing.frames_received) + " received, " + std::to_string(timing.frames_rejected) +
                     " of them rejected (not the second after the frame before), " +
                     std::to_string(timing.frames_after_gap) + " the first after a start or a gap; " +
                     std::to_string(timing.frames_failed_test) + " malformed, ignored";
  if (timing.bytes_dropped > 0) text += "; " + count_of(timing.bytes_dropped, "byte") + " dropped in a flood";
  return text;
}

std::string last_update_text(const TimingState& timing, ArrivalTime now) {
  if (!timing.last_update) return "none since Tarvel started";
  const ClockUpdateRecord& update = *timing.last_update;
  return local_text(update.when) + " (" + age_text(now.realtime - update.when) + " ago): " + update.result;
}

std::string feed_text(const FeedState& state) {
  std::string text = state.feed ? state.feed->describe() : std::string("a feed");
  text += ": " + count_of(state.samples_sent, "sample") + " sent, ";
  // A current failure comes first; otherwise the last failure, which feed sets and never clears,
  // is shown as past.
  if (state.failing) return text + "failing now: " + *state.failing;
  if (!state.last_failure.empty()) return text + "not failing now; last failure: " + state.last_failure;
  return text + "no failure";
}

std::vector<std::string> time_service_text(const TimingState& timing) {
  // With no feed the view shows one line saying where feeds are set.
  if (timing.feeds.empty()) return {"off: no feed is set (" + timing.where_feeds_are_set + ")"};
  std::vector<std::string> lines;
  for (const FeedState& state : timing.feeds) lines.push_back(feed_text(state));
  return lines;
}

std::string last_frame_text(const TimingState& timing, ArrivalTime now) {
  std::string text;
  // Three cases: a frame has come (its realtime is set); none has, but last_frame holds a
  // monotonic time, reported as when listening began; or neither.
  if (timing.last_frame_realtime != 0) {
    text = age_text(now.monotonic - timing.last_frame) + " ago";
  } else if (timing.last_frame != 0) {
    text = "none since Tarvel started listening, " + age_text(now.monotonic - timing.last_frame) + " ago";
  } else {
    text = "none yet";
  }
  if (!timing.link_problem.empty()) text += ": " + timing.link_problem;
  return text;
}

// 1, 2 or 5 times a power of ten, the smallest not below `at_least`.
double round_step(double at_least) {
  // power is the power of ten at or below at_least, and the first of 1, 2, 5 or 10 times it that
  // reaches at_least is taken. The 1e-9 slack keeps rounding error from pushing 0.2 up to 0.5. For
  // example, 0.35 gives power 0.1 and step 0.5, and 3 gives 5.
  const double power = std::pow(10.0, std::floor(std::log10(at_least)));
  for (const double factor : {1.0, 2.0, 5.0, 10.0})
    if (factor * power >= at_least * (1 - 1e-9)) return factor * power;
  return 10 * power;
}

// The offset axis: the bulk of the offsets given, labelled at the multiples
// of a round step within it.
void choose_range(OffsetPlot& plot, const std::vector<double>& offsets_ms) {
  // With no offsets the plot keeps the range, step and decimals it starts with.
  if (!offsets_ms.empty()) {
    const Bulk bulk = bulk_of(offsets_ms);
    plot.low_ms = bulk.low_ms;
    plot.high_ms = bulk.high_ms;
    // The step aims at about kOffsetSteps intervals across the bulk; decimals is the number of
    // places the step needs: 0.05 gives 2, 0.5 gives 1, 5 gives 0.
    plot.step_ms = round_step((bulk.high_ms - bulk.low_ms) / kOffsetSteps);
    plot.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(plot.step_ms) + 1e-9)));
  }
  // Whole multiples of the step, so that zero, where it is in the range, is
  // exactly zero.
  const auto first = static_cast<long long>(std::ceil(plot.low_ms / plot.step_ms - 1e-9));
  const auto last = static_cast<long long>(std::floor(plot.high_ms / plot.step_ms + 1e-9));
  for (long long k = first; k <= last; ++k) plot.ticks_ms.push_back(static_cast<double>(k) * plot.step_ms);
}

OffsetPlot plot_of(const TimingState& timing, ArrivalTime now) {
  OffsetPlot plot;
  std::vector<double> offsets;
  for (const FrameRecord& record : timing.frames) {
    // Points are placed by monotonic age, so clock steps do not move them. Records with a negative
    // age, older than kPlotSpan or without an offset are left out. The x value is minutes before
    // now: a record 90 s old sits at -1.5.
    const Nanoseconds before = now.monotonic - record.arrival.monotonic;
    if (before > kPlotSpan || before < 0 || !record.offset) continue;
    const PlotPoint point{-static_cast<double>(before) / static_cast<double>(kNanosecondsPerMinute),
                          to_ms(*record.offset)};
    plot.offsets.push_back(point);
    offsets.push_back(point.offset_ms);
    if (!record.follows_previous && !record.after_gap) plot.rejected.push_back(point);
    if (record.clock_set) plot.clock_updates.push_back(point);
  }
  choose_range(plot, offsets);
  // What lies beyond the axis is drawn at its edge, and marked.
  const auto at_edge = [&plot](PlotPoint& point) {
    point.offset_ms = std::clamp(point.offset_ms, plot.low_ms, plot.high_ms);
  };
  // Each offset beyond the bulk is pinned to the nearer edge and listed in outliers. The rejected
  // and clock-update marks are copies taken before this, so they are pinned on their own.
  for (PlotPoint& point : plot.offsets) {
    if (point.offset_ms >= plot.low_ms && point.offset_ms <= plot.high_ms) continue;
    at_edge(point);
    plot.outliers.push_back(point);
  }
  for (PlotPoint& mark : plot.rejected) at_edge(mark);
  for (PlotPoint& mark : plot.clock_updates) at_edge(mark);
  return plot;
}

}  // namespace

std::string age_text(Nanoseconds age) {
  // Cut, not rounded: 9.97 s is not yet 10 s.
  const long long tenths = std::max<Nanoseconds>(age, 0) / (kNanosecondsPerSecond / 10);
  if (tenths < 100) return format("%.1f s", static_cast<double>(tenths) / 10);
  const long long whole = tenths / 10;
  if (whole < 120) return format("%lld s", whole);
  if (whole < 2 * 3600) return format("%lld min", whole / 60);
  return format("%lld h %lld min", whole / 3600, whole % 3600 / 60);
}

QualityReport quality_report(const TimingState& timing, ArrivalTime now) {
  QualityReport report;
  report.offset = offset_text(timing);
  const OffsetStatistics latest = statistics_of_latest(timing.frames);
  report.median = median_text(latest);
  // Uses the same kStaleAfter as check_frames_still_come, so the view and the dimmed display
  // agree.
  report.stale = now.monotonic - timing.last_frame >= kStaleAfter;
  report.statistics = statistics_text(latest);
  report.frames = frames_text(timing);
  report.last_update = last_update_text(timing, now);
  report.time_service = time_service_text(timing);
  report.last_frame = last_frame_text(timing, now);
  report.plot = plot_of(timing, now);
  return report;
}

}  // namespace tarvel
