/*
 * Computes the offset figures from the kept frames. statistics_of_latest walks the newest frames,
 * collects their offsets in milliseconds, and keeps a running mean and sum of squares. It then
 * calls bulk_of to count outliers and percentile for the median and the 5th to 95th range. bulk_of
 * sorts its own copy and calls percentile twice, once on the offsets and once on their deviations.
 */
#include "timing/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarvel {
namespace {

// The median absolute deviation times this estimates the standard deviation
// of normally distributed offsets.
constexpr double kMadToStandardDeviation = 1.4826;

}  // namespace

OffsetStatistics statistics_of_latest(const std::deque<FrameRecord>& frames, std::size_t count) {
  // Welford's running mean and sum of squares, newest first.
  OffsetStatistics result;
  std::vector<double> offsets;
  double mean = 0;
  double squares = 0;
  std::size_t looked = 0;
  // `looked` also counts frames without an offset, so `count` limits the frames looked at, not the
  // offsets found.
  for (auto it = frames.rbegin(); it != frames.rend() && looked < count; ++it, ++looked) {
    if (!it->offset) continue;
    const double ms = static_cast<double>(*it->offset) / kNanosecondsPerMillisecond;
    offsets.push_back(ms);
    ++result.frames;
    const double step = ms - mean;
    mean += step / static_cast<double>(result.frames);
    squares += step * (ms - mean);
  }
  // Without any offset every figure stays zero, and percentile, which needs a non-empty vector, is
  // never reached.
  if (offsets.empty()) return result;
  result.mean_ms = mean;
  if (result.frames >= 2) result.standard_deviation_ms = std::sqrt(squares / static_cast<double>(result.frames - 1));
  const Bulk bulk = bulk_of(offsets);
  result.outliers = static_cast<std::size_t>(
      std::count_if(offsets.begin(), offsets.end(), [&](double ms) { return !bulk.holds(ms); }));
  std::sort(offsets.begin(), offsets.end());
  result.median_ms = percentile(offsets, 0.5);
  result.percentile_5_ms = percentile(offsets, 0.05);
  result.percentile_95_ms = percentile(offsets, 0.95);
  return result;
}

double percentile(const std::vector<double>& sorted, double fraction) {
  // With five values and fraction 0.95, place is 3.8: the result is sorted[3] plus 0.8 of the gap
  // to sorted[4]. Fraction 1 gives place 4, so back() is returned.
  const double place = fraction * static_cast<double>(sorted.size() - 1);
  const auto below = static_cast<std::size_t>(std::floor(place));
  if (below + 1 >= sorted.size()) return sorted.back();
  return sorted[below] + (place - static_cast<double>(below)) * (sorted[below + 1] - sorted[below]);
}

Bulk bulk_of(std::vector<double> offsets_ms) {
  std::sort(offsets_ms.begin(), offsets_ms.end());
  const double median = percentile(offsets_ms, 0.5);
  std::vector<double> deviations;
  deviations.reserve(offsets_ms.size());
  for (const double ms : offsets_ms) deviations.push_back(std::fabs(ms - median));
  std::sort(deviations.begin(), deviations.end());
  // A median deviation of 0.02 ms gives 5 × 1.4826 × 0.02 ≈ 0.15 ms, which the 0.5 ms floor
  // raises.
  const double reach = std::max(kBulkSpreads * kMadToStandardDeviation * percentile(deviations, 0.5), kBulkLeastMs);
  // Sorted still, and never empty: the median is within reach of itself.
  std::erase_if(offsets_ms, [&](double ms) { return std::fabs(ms - median) > reach; });

  Bulk bulk{percentile(offsets_ms, 0.01), percentile(offsets_ms, 0.99)};
  const double margin = (bulk.high_ms - bulk.low_ms) / 5;
  bulk.low_ms -= margin;
  bulk.high_ms += margin;
  // A bulk from 0.1 to 0.3 ms becomes 0.06 to 0.34 ms after the margins. That is under 1 ms wide,
  // so it is re-centred on 0.2 as -0.3 to 0.7 ms.
  if (bulk.high_ms - bulk.low_ms < kBulkNarrowestMs) {
    const double middle = (bulk.low_ms + bulk.high_ms) / 2;
    bulk = {middle - kBulkNarrowestMs / 2, middle + kBulkNarrowestMs / 2};
  }
  return bulk;
}

std::string offset_in_words(Nanoseconds offset) {
  const double ms = static_cast<double>(offset) / kNanosecondsPerMillisecond;
  char text[80];
  // Under 0.05 ms, "%.1f" would print 0.0.
  if (std::fabs(ms) < 0.05) return "PC on time with the master clock";
  // The master clock ahead of the PC: the PC is behind.
  std::snprintf(text, sizeof text, "PC %.1f ms %s the master clock", std::fabs(ms), ms > 0 ? "behind" : "ahead of");
  return text;
}

}  // namespace tarvel
