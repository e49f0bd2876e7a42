#pragma once
// The PC's clock: read it, and set it. What to set it to is worked out by the
// clock update from the frames; the clock only reads and sets instants.
#include "core/instant.h"

namespace tarvel {

class SystemClock {
 public:
  virtual ~SystemClock() = default;
  // The system's real time (UTC), as the clock update sets it.
  virtual Nanoseconds now() const = 0;
  // A time that only moves forward, whatever is done to the real time: for
  // how long ago something happened.
  virtual Nanoseconds monotonic_now() const = 0;
  // Sets the system's real time, or throws a Failure that says why not and
  // what the user can do, worded the same each time it repeats.
  virtual void set(Nanoseconds instant) = 0;
  // Whether the kernel says a time service (chronyd, ntpd,
  // systemd-timesyncd) keeps the clock synchronised now.
  virtual bool synchronised_by_time_service() const = 0;
};

}  // namespace tarvel
