#pragma once
// The PC's clock on Linux: CLOCK_REALTIME, read with clock_gettime and set
// with clock_settime, which needs the capability CAP_SYS_TIME, and
// CLOCK_MONOTONIC for how long ago something happened.
#include <functional>

#include "core/io/system_clock.h"

namespace tarvel {

// How the clock is read and set. `set` returns 0 or the errno of the refusal.
struct ClockCalls {
  std::function<Nanoseconds()> now;
  std::function<Nanoseconds()> monotonic_now;
  std::function<int(Nanoseconds)> set;
};

ClockCalls real_clock_calls();

class LinuxSystemClock : public SystemClock {
 public:
  // The real clock.
  LinuxSystemClock();
  explicit LinuxSystemClock(ClockCalls calls);

  Nanoseconds now() const override { return calls_.now(); }
  Nanoseconds monotonic_now() const override { return calls_.monotonic_now(); }
  void set(Nanoseconds instant) override;

 private:
  ClockCalls calls_;
};

}  // namespace tarvel
