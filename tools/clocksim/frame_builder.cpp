/*
 * Builds the 23-character time frame by appending its fields in order. A time_t is first converted
 * with localtime_r and then formatted the same way. The file also cuts replay data into pieces
 * that each end at a carriage return.
 */
#include "clocksim/frame_builder.h"

#include <stdexcept>

namespace tarvel::clocksim {

namespace {

// Two decimal digits of a value already known to be in 0..99.
void append_two_digits(std::string& out, int value) {
  out.push_back(static_cast<char>('0' + (value / 10) % 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

std::string build_time_frame(const std::tm& local, const FrameOptions& options) {
  // The filler is checked first, so every frame returned has exactly kFrameLength characters.
  if (options.filler.size() != 4) throw std::invalid_argument("the filler must be exactly four characters");
  std::string frame;
  frame.reserve(kFrameLength);
  if (options.without_date) {
    frame.append(8, ' ');
  } else {
    append_two_digits(frame, local.tm_mon + 1);
    frame.push_back('-');
    append_two_digits(frame, local.tm_mday);
    frame.push_back('-');
    // The year 2005 has tm_year 105, and (105 + 1900) % 100 gives 5, which is written "05".
    append_two_digits(frame, (local.tm_year + 1900) % 100);
  }
  frame.append("  ");
  frame.append(options.filler);
  append_two_digits(frame, local.tm_hour);
  frame.push_back(':');
  append_two_digits(frame, local.tm_min);
  frame.push_back(':');
  // A leap second (tm_sec 60) is sent as the clock shows it.
  append_two_digits(frame, local.tm_sec);
  frame.push_back('\r');
  return frame;
}

std::string build_time_frame_at(std::time_t when, const FrameOptions& options) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) throw std::runtime_error("local time is not available");
  return build_time_frame(local, options);
}

// Given "ab\rcd", this yields "ab\r" and "cd"; empty input yields no pieces.
std::vector<std::string> split_after_carriage_returns(const std::string& data) {
  std::vector<std::string> pieces;
  std::string current;
  for (char c : data) {
    current.push_back(c);
    if (c == '\r') {
      pieces.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) pieces.push_back(std::move(current));
  return pieces;
}

}  // namespace tarvel::clocksim
