// What working out the instant costs for each kind of clock update, with the
// clock_settime call replaced by nothing (this program never sets the clock).
// Prints microseconds per call, median and 99th percentile, in UTC and in a
// zone with summer time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux_system_clock.h"

namespace {

using tarvel::SystemClock;

void measure(const char* zone, const char* name, const std::function<void(SystemClock&)>& update) {
  setenv("TZ", zone, 1);
  tzset();
  tarvel::ClockCalls calls;
  calls.now = [] {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
  };
  calls.set = [](const timespec&) { return 0; };
  tarvel::LinuxSystemClock clock(tarvel::DayMonthOrder::month_first, calls);
  constexpr int kRuns = 2000;
  std::vector<double> micros;
  micros.reserve(kRuns);
  for (int k = 0; k < kRuns; ++k) {
    const auto start = std::chrono::steady_clock::now();
    update(clock);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(micros.begin(), micros.end());
  std::printf("%-28s %-12s median %7.1f us   p99 %7.1f us\n", zone, name, micros[kRuns / 2],
              micros[kRuns * 99 / 100]);
}

}  // namespace

int main() {
  for (const char* zone : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
    measure(zone, "time", [](SystemClock& c) { c.set_time_of_day("12:34:56"); });
    measure(zone, "date", [](SystemClock& c) { c.set_date("12-16-2026"); });
    measure(zone, "both", [](SystemClock& c) { c.set_date_and_time("12-16-2026", "12:34:56"); });
  }
}
