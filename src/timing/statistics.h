#pragma once
// Figures of the offsets kept: the mean and the spread of the latest ones,
// and an offset said in words.
#include <cstddef>
#include <deque>
#include <string>

#include "core/timing_state.h"

namespace tarvel {

struct OffsetStatistics {
  // How many of the latest frames had an offset.
  std::size_t frames = 0;
  double mean_ms = 0;
  // The sample standard deviation; 0 below two frames.
  double standard_deviation_ms = 0;
};

inline constexpr std::size_t kStatisticsFrames = 60;

// Over the offsets of the latest `count` frames that have one.
OffsetStatistics statistics_of_latest(const std::deque<FrameRecord>& frames, std::size_t count = kStatisticsFrames);

// "PC 0.8 ms ahead of the master clock", "PC 12.0 ms behind the master
// clock", "PC on time with the master clock" (under 0.05 ms): the offset is
// the true time minus the PC's.
std::string offset_in_words(Nanoseconds offset);

}  // namespace tarvel
