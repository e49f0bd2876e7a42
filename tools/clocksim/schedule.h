#pragma once
// When the characters of a live frame are due, on the PC's clock.
//
// The simulated clock runs `offset` ahead of the PC's clock (behind when
// negative): the frame that names second T of the simulated clock belongs to
// the PC's instant T - offset. With a marking, the characters go out at the
// pace of a 9600 baud 8N1 line, each due when its stop bit ends: character k
// at t0 + (k + 1)/960 s, where t0, the start of the first start bit, is
//   Mark::start  T - offset           (the CR is complete 23/960 s later)
//   Mark::end    T - offset - 23/960 s (the CR is complete at T - offset)
// Without a marking the whole frame is due at once at T - offset.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

#include "clocksim/frame_builder.h"

namespace tarvel::clocksim {

// Nanoseconds since the epoch on the PC's clock (CLOCK_REALTIME), or a span.
using Nanos = std::int64_t;
inline constexpr Nanos kNanosPerSecond = 1'000'000'000;

// Characters a second on a 9600 baud 8N1 line (10 bits each).
inline constexpr int kLineCharsPerSecond = 960;

enum class Mark { none, start, end };

// How long the line takes for `characters` characters, to the nearest
// nanosecond; negative for a negative count.
Nanos line_time(std::int64_t characters);

// The PC's instant at which each of the `length` characters of the frame that
// names `second` is due.
std::vector<Nanos> character_due_times(std::time_t second, Mark mark, Nanos offset, std::size_t length = kFrameLength);

// The second named by the first frame whose first character is due at `now`
// or later.
std::time_t first_frame_second(Nanos now, Mark mark, Nanos offset, std::size_t length = kFrameLength);

}  // namespace tarvel::clocksim
