#include "core/instant_text.h"

#include <cstdio>
#include <ctime>

namespace tarvel {
namespace {

std::tm local_of(const timespec& t) {
  std::tm local{};
  localtime_r(&t.tv_sec, &local);
  return local;
}

}  // namespace

std::string local_text(Nanoseconds instant) {
  // to_timespec keeps tv_nsec in 0..999999999, so the milliseconds are 0..999; they are truncated,
  // so 13999999 ns gives ".013".
  const timespec t = to_timespec(instant);
  const std::tm local = local_of(t);
  char text[48];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  // Appended after the strftime text, whose length strftime returned.
  std::snprintf(text + length, sizeof text - length, ".%03ld", t.tv_nsec / 1'000'000);
  return text;
}

std::string local_time_text(Nanoseconds instant) {
  const std::tm local = local_of(to_timespec(instant));
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

std::string milliseconds_text(Nanoseconds step) {
  char text[40];
  // The sign is always written: 12500000 ns gives "+12.500 ms".
  std::snprintf(text, sizeof text, "%+.3f ms", static_cast<double>(step) / kNanosecondsPerMillisecond);
  return text;
}

}  // namespace tarvel
