#pragma once
// The PC's clock on Linux: CLOCK_REALTIME, set with clock_settime, which
// needs the capability CAP_SYS_TIME. The texts are read in the user's date
// conventions (LC_TIME); the instant is worked out by clock_target.h.
#include <ctime>
#include <functional>
#include <string>

#include "core/io/system_clock.h"
#include "link/clock_texts.h"

namespace tarvel {

// How the clock is read and set: clock_gettime and clock_settime on
// CLOCK_REALTIME. `set` returns 0 or the errno of the refusal.
struct ClockCalls {
  std::function<timespec()> now;
  std::function<int(const timespec&)> set;
};

ClockCalls real_clock_calls();

class LinuxSystemClock : public SystemClock {
 public:
  // The real clock, with the order of day and month of the user's locale.
  LinuxSystemClock();
  LinuxSystemClock(DayMonthOrder order, ClockCalls calls);

  void set_time_of_day(const std::string& time) override;
  void set_date(const std::string& date) override;
  void set_date_and_time(const std::string& date, const std::string& time) override;

  DayMonthOrder order() const { return order_; }

 private:
  void set_to(const timespec& target);

  DayMonthOrder order_;
  ClockCalls calls_;
};

}  // namespace tarvel
