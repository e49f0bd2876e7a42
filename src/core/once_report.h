#pragma once
// Remembers which kinds of failure the user has been told of, so that a
// failure that repeats with every frame or every write is told once, and
// again only after things went right in between; and, so that a failure
// that comes and goes on a noisy line does not flood the user, at most once
// a minute, with how often it came meanwhile.
#include <cstddef>
#include <map>
#include <string>

#include "core/instant.h"

namespace tarvel {

class OnceReport {
 public:
  static constexpr Nanoseconds kAtMostEvery = 60 * kNanosecondsPerSecond;

  // Whether to tell a failure of this kind met at `now` (a monotonic time).
  bool first(const std::string& kind, Nanoseconds now);
  // How often the kind was met up to the telling that `first` just allowed,
  // counted from the telling before it (1 when it came only now).
  std::size_t times_met() const { return times_met_; }
  // Things went right: the next failure of any kind is told again, though
  // not sooner than a minute after its last telling.
  void reset();
  // That kind went right: it is told again when it comes back.
  void reset(const std::string& kind);

 private:
  struct Kind {
    bool told_since_reset = false;
    bool ever_told = false;
    Nanoseconds last_told = 0;
    std::size_t met_since_told = 0;
  };
  std::map<std::string, Kind> kinds_;
  std::size_t times_met_ = 0;
};

// " (met 5 times since it was last told)" for a count above one, else "".
std::string times_met_text(std::size_t times);

}  // namespace tarvel
