#include "timing/statistics.h"

#include <cmath>
#include <cstdio>

namespace tarvel {

OffsetStatistics statistics_of_latest(const std::deque<FrameRecord>& frames, std::size_t count) {
  // Welford's running mean and sum of squares, newest first.
  OffsetStatistics result;
  double mean = 0;
  double squares = 0;
  std::size_t looked = 0;
  for (auto it = frames.rbegin(); it != frames.rend() && looked < count; ++it, ++looked) {
    if (!it->offset) continue;
    const double ms = static_cast<double>(*it->offset) / kNanosecondsPerMillisecond;
    ++result.frames;
    const double step = ms - mean;
    mean += step / static_cast<double>(result.frames);
    squares += step * (ms - mean);
  }
  result.mean_ms = mean;
  if (result.frames >= 2) result.standard_deviation_ms = std::sqrt(squares / static_cast<double>(result.frames - 1));
  return result;
}

std::string offset_in_words(Nanoseconds offset) {
  const double ms = static_cast<double>(offset) / kNanosecondsPerMillisecond;
  char text[80];
  if (std::fabs(ms) < 0.05) return "PC on time with the master clock";
  // The master clock ahead of the PC: the PC is behind.
  std::snprintf(text, sizeof text, "PC %.1f ms %s the master clock", std::fabs(ms), ms > 0 ? "behind" : "ahead of");
  return text;
}

}  // namespace tarvel
