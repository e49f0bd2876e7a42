#pragma once
// The PC's clock, set from the texts of a time frame. Each call either takes
// effect or throws a Failure that says what happened.
#include <string>

namespace tarvel {

class SystemClock {
 public:
  virtual ~SystemClock() = default;
  // "HH:MM:SS": the instant with that local time of day nearest to now.
  virtual void set_time_of_day(const std::string& time) = 0;
  // The frame's date text ("12-16-2026"): that local date, keeping the time of day.
  virtual void set_date(const std::string& date) = 0;
  // Both from one frame, as one instant in one call.
  virtual void set_date_and_time(const std::string& date, const std::string& time) = 0;
};

}  // namespace tarvel
