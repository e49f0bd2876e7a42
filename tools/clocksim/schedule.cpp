#include "clocksim/schedule.h"

namespace tarvel::clocksim {

namespace {

// Where character k's stop bit ends, counted in characters from the instant
// the frame belongs to (T - offset).
std::int64_t characters_from_mark(std::size_t k, Mark mark, std::size_t length) {
  const auto after_start = static_cast<std::int64_t>(k) + 1;
  switch (mark) {
    case Mark::none:
      return 0;
    case Mark::start:
      return after_start;
    case Mark::end:
      return after_start - static_cast<std::int64_t>(length);
  }
  return 0;
}

// Rounds down, also for negative numerators.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

}  // namespace

Nanos line_time(std::int64_t characters) {
  const std::int64_t size = characters < 0 ? -characters : characters;
  const Nanos time = (size * kNanosPerSecond + kLineCharsPerSecond / 2) / kLineCharsPerSecond;
  return characters < 0 ? -time : time;
}

std::vector<Nanos> character_due_times(std::time_t second, Mark mark, Nanos offset, std::size_t length) {
  const Nanos belongs_to = static_cast<Nanos>(second) * kNanosPerSecond - offset;
  std::vector<Nanos> due(length);
  for (std::size_t k = 0; k < length; ++k) due[k] = belongs_to + line_time(characters_from_mark(k, mark, length));
  return due;
}

std::time_t first_frame_second(Nanos now, Mark mark, Nanos offset, std::size_t length) {
  // The first character is due at T * 1e9 - offset + lead: the smallest T
  // with that at `now` or later.
  const Nanos lead = line_time(characters_from_mark(0, mark, length));
  const Nanos earliest = now + offset - lead;
  return static_cast<std::time_t>(-floor_div(-earliest, kNanosPerSecond));
}

}  // namespace tarvel::clocksim
