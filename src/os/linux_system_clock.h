#pragma once
// The PC's clock on Linux: CLOCK_REALTIME, read with clock_gettime and set
// with clock_settime, which needs the capability CAP_SYS_TIME, and
// CLOCK_MONOTONIC for how long ago something happened; whether a time
// service keeps it synchronised, from adjtimex() asked nothing (which needs
// no right and changes nothing).
#include <functional>

#include "core/io/system_clock.h"

namespace tarvel {

// How the clock is read and set. `set` returns 0 or the errno of the
// refusal; `state` what adjtimex() answers when asked nothing (TIME_OK,
// TIME_ERROR when no time service keeps the clock synchronised, -1 when it
// fails).
struct ClockCalls {
  std::function<Nanoseconds()> now;
  std::function<Nanoseconds()> monotonic_now;
  std::function<int(Nanoseconds)> set;
  std::function<int()> state;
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
  bool synchronised_by_time_service() const override;

 private:
  ClockCalls calls_;
};

}  // namespace tarvel
