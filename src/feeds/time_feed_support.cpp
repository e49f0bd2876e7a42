#include "feeds/time_feed_support.h"

#include <pwd.h>
#include <unistd.h>

#include <cmath>

#include "core/failure.h"
#include "core/instant.h"

namespace tarvel {

void check_time_sample(const TimeSample& sample, const std::string& feed) {
  // A larger difference is no measurement of this PC's clock but a fault on
  // the way, and the time service would drop it without a word.
  constexpr double kLargestOffset = 86400;
  const bool arrival_ok =
      sample.arrival.tv_sec > 0 && sample.arrival.tv_nsec >= 0 && sample.arrival.tv_nsec < kNanosecondsPerSecond;
  const bool offset_ok = std::isfinite(sample.offset_seconds) && std::fabs(sample.offset_seconds) <= kLargestOffset;
  if (arrival_ok && offset_ok) return;
  throw Failure(feed + ": a sample was not sent because it is not a measurement (arrival " +
                    std::to_string(sample.arrival.tv_sec) + " s + " + std::to_string(sample.arrival.tv_nsec) +
                    " ns, offset " + std::to_string(sample.offset_seconds) + " s).",
                kUnusableSample);
}

std::string running_account() {
  const uid_t uid = ::geteuid();
  const passwd* account = ::getpwuid(uid);
  const std::string number = "uid " + std::to_string(uid);
  return account != nullptr ? "user " + std::string(account->pw_name) + " (" + number + ")" : number;
}

}  // namespace tarvel
