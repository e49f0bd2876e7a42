#pragma once
// Instants as whole nanoseconds since 1970 (UTC), so that the timing sums are
// exact; they reach to the year 2262.
#include <cstdint>
#include <ctime>

namespace tarvel {

using Nanoseconds = std::int64_t;

inline constexpr Nanoseconds kNanosecondsPerSecond = 1'000'000'000;

inline Nanoseconds to_nanoseconds(const timespec& t) {
  return static_cast<Nanoseconds>(t.tv_sec) * kNanosecondsPerSecond + t.tv_nsec;
}

inline timespec to_timespec(Nanoseconds ns) {
  Nanoseconds seconds = ns / kNanosecondsPerSecond;
  Nanoseconds rest = ns % kNanosecondsPerSecond;
  if (rest < 0) {
    rest += kNanosecondsPerSecond;
    --seconds;
  }
  timespec t{};
  t.tv_sec = static_cast<std::time_t>(seconds);
  t.tv_nsec = static_cast<long>(rest);
  return t;
}

// When something arrived: the system's real time and the monotonic time,
// both read at once.
struct ArrivalTime {
  Nanoseconds realtime = 0;
  Nanoseconds monotonic = 0;
};

}  // namespace tarvel
