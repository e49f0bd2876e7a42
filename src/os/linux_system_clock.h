#pragma once
// The PC's clock on Linux: CLOCK_REALTIME, read with clock_gettime and set
// with clock_settime, which needs the capability CAP_SYS_TIME, and
// CLOCK_MONOTONIC for how long ago something happened; whether a time
// service keeps it synchronised, from adjtimex() asked nothing (which needs
// no right and changes nothing).
#include <functional>
#include <string>

#include "core/io/system_clock.h"

namespace tarvel {

// How this process stands towards the right to set the clock, which decides
// the advice when it is refused.
struct ClockRight {
  // Started so that it cannot gain the right: with no new privileges (a
  // capability on the program file does not apply), or without CAP_SYS_TIME
  // in its bounding set. So scripts/without_sys_time.sh starts it for the
  // demonstration and the tests, and systemd the service.
  bool fenced = false;
  // Started by systemd, as a service.
  bool service = false;
  // The program file belongs to root, as an installed one does; one of the
  // user's own (a build) must never be given the right.
  bool installed = true;
};

// The right as it stands for this process (/proc/self/status, the
// environment, the program file).
ClockRight clock_right_of_this_process();

// Why the clock may not be set and what would allow it, for `program` (the
// program file's path).
std::string not_allowed_text(const ClockRight& right, const std::string& program);

// How the clock is read and set. `set` returns 0 or the errno of the
// refusal; `right`, when given, stands for clock_right_of_this_process;
// `state` is what adjtimex() answers when asked nothing (TIME_OK,
// TIME_ERROR when no time service keeps the clock synchronised, -1 when it
// fails).
struct ClockCalls {
  std::function<Nanoseconds()> now;
  std::function<Nanoseconds()> monotonic_now;
  std::function<int(Nanoseconds)> set;
  std::function<ClockRight()> right;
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
