#pragma once
// The system's time service (chronyd, ntpd) as the timing code feeds it: one
// sample for each complete time frame from the master clock, saying how far
// the PC's clock was from the true time when the frame's CR arrived.
#include <ctime>
#include <string>

namespace tarvel {

struct TimeSample {
  timespec arrival{};         // CLOCK_REALTIME when the frame's carriage return arrived
  double offset_seconds = 0;  // true time minus system time at arrival
};

class TimeServiceFeed {
 public:
  virtual ~TimeServiceFeed() = default;
  // Sends one sample without ever blocking. Throws a Failure whose
  // description names the feed, says what is wrong and how to fix it, and
  // whose kind stays the same while the same fault repeats. Nothing is kept
  // between calls: the next send simply tries again.
  virtual void send(const TimeSample& sample) = 0;
  // How messages and a status view name the feed:
  // "chrony socket /run/chrony.tarvel.sock", "NTP shared memory unit 2".
  virtual std::string describe() const = 0;
};

}  // namespace tarvel
