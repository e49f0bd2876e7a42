#pragma once
// The master clock's time frame: 23 characters ending in a carriage return.
//
//   offset  0..7   date "MM-DD-YY" (eight blanks when the clock gives no date)
//   offset  8..9   two blanks
//   offset 10..13  four characters the receiver ignores
//   offset 14..21  time of day "HH:MM:SS"
//   offset 22      carriage return (13)
#include <ctime>
#include <string>
#include <vector>

namespace tarvel::clocksim {

inline constexpr std::size_t kFrameLength = 23;

struct FrameOptions {
  // Leave the date characters blank, as a clock without a date fix sends them.
  bool without_date = false;
  // Exactly four characters for offsets 10..13.
  std::string filler = "LOC ";
};

// The frame for a broken-down local time. Pure: no clock is read.
std::string build_time_frame(const std::tm& local, const FrameOptions& options = {});

// The frame for a time_t in the process's local time zone.
std::string build_time_frame_at(std::time_t when, const FrameOptions& options = {});

// A replay file cut into the pieces sent one per tick: each piece ends at a
// carriage return (noise before a frame travels with it); bytes after the last
// carriage return form a last piece of their own.
std::vector<std::string> split_after_carriage_returns(const std::string& data);

}  // namespace tarvel::clocksim
