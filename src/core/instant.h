#pragma once
// Instants as whole nanoseconds since 1970 (UTC), so that the timing sums are
// exact; they reach to the year 2262.
#include <cstdint>
#include <ctime>
#include <optional>

namespace tarvel {

using Nanoseconds = std::int64_t;

inline constexpr Nanoseconds kNanosecondsPerSecond = 1'000'000'000;
inline constexpr Nanoseconds kNanosecondsPerMillisecond = 1'000'000;

// The instant in nanoseconds, or nothing when they cannot hold it: after
// 11 April 2262 or before 21 September 1677.
inline std::optional<Nanoseconds> exact_nanoseconds(const timespec& t) {
  Nanoseconds ns = 0;
  if (__builtin_mul_overflow(static_cast<Nanoseconds>(t.tv_sec), kNanosecondsPerSecond, &ns) ||
      __builtin_add_overflow(ns, static_cast<Nanoseconds>(t.tv_nsec), &ns)) {
    return std::nullopt;
  }
  return ns;
}

// An instant beyond what nanoseconds hold (a clock set past 2262, or before
// 1678) is held as the nearest that can be.
inline Nanoseconds to_nanoseconds(const timespec& t) {
  if (const auto ns = exact_nanoseconds(t)) return *ns;
  return t.tv_sec < 0 ? INT64_MIN : INT64_MAX;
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
