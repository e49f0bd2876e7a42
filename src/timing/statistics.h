#pragma once
// Figures of the offsets kept: the mean and the spread of the latest ones,
// their median and the range that holds most of them, where their bulk lies
// and which lie beyond it, and an offset said in words.
//
// A busy PC now and then reads a frame late, and one such frame (6 ms off
// among offsets that stay within a tenth of a millisecond) moves the mean and
// swells the standard deviation. The median and the 5th to 95th percentile
// stay where most frames are; the frames beyond the bulk are counted apart.
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "core/timing_state.h"

namespace tarvel {

struct OffsetStatistics {
  // How many of the latest frames had an offset.
  std::size_t frames = 0;
  double mean_ms = 0;
  // The sample standard deviation; 0 below two frames.
  double standard_deviation_ms = 0;
  double median_ms = 0;
  // 90% of the offsets lie from the 5th to the 95th percentile.
  double percentile_5_ms = 0;
  double percentile_95_ms = 0;
  // Offsets beyond their bulk (bulk_of).
  std::size_t outliers = 0;
};

inline constexpr std::size_t kStatisticsFrames = 60;

// Over the offsets of the latest `count` frames that have one.
OffsetStatistics statistics_of_latest(const std::deque<FrameRecord>& frames, std::size_t count = kStatisticsFrames);

// The value below which `fraction` (0 to 1) of the values lie, between the
// two nearest values in proportion; `sorted` is in ascending order and not
// empty.
double percentile(const std::vector<double>& sorted, double fraction);

// Where the bulk of some offsets lies: leaving out those further from their
// median than kBulkSpreads robust standard deviations (1.4826 times the
// median absolute deviation, which a few frames far off do not move) and
// than kBulkLeastMs, from the 1st to the 99th percentile of the rest; then
// a fifth of its width more on either side, and at least
// kBulkNarrowestMs wide. Offsets outside are outliers.
struct Bulk {
  double low_ms = 0;
  double high_ms = 0;
  bool holds(double ms) const { return ms >= low_ms && ms <= high_ms; }
};
inline constexpr double kBulkSpreads = 5;
inline constexpr double kBulkLeastMs = 0.5;
inline constexpr double kBulkNarrowestMs = 1.0;
// `offsets_ms` not empty.
Bulk bulk_of(std::vector<double> offsets_ms);

// "PC 0.8 ms ahead of the master clock", "PC 12.0 ms behind the master
// clock", "PC on time with the master clock" (under 0.05 ms): the offset is
// the true time minus the PC's.
std::string offset_in_words(Nanoseconds offset);

}  // namespace tarvel
