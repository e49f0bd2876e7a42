// What reading a complete frame costs: its time, its date in the master
// clock's order, the instant it names in the local time zone and whether it
// follows the frame before, as the receive road does for every frame.
// Prints microseconds per frame, median and 99th percentile, in UTC and in a
// zone with summer time. Nothing here sets the clock.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "link/frame_reading.h"

namespace {

void measure(const char* zone, const char* name, const std::string& date, const std::string& time) {
  setenv("TZ", zone, 1);
  tzset();
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const tarvel::ArrivalTime arrival{tarvel::to_nanoseconds(now), 0};
  std::optional<tarvel::CompleteFrame> previous;
  constexpr int kRuns = 2000;
  std::vector<double> micros;
  micros.reserve(kRuns);
  for (int k = 0; k < kRuns; ++k) {
    const auto start = std::chrono::steady_clock::now();
    previous = tarvel::read_complete_frame(date, time, arrival, previous, {}).frame;
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(micros.begin(), micros.end());
  std::printf("%-28s %-14s median %7.1f us   p99 %7.1f us\n", zone, name, micros[kRuns / 2], micros[kRuns * 99 / 100]);
}

}  // namespace

int main() {
  for (const char* zone : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
    measure(zone, "time", "      ", "12:34:56");
    measure(zone, "date", "12-16-2026", "00:00:00");
    measure(zone, "both", "12-16-2026", "12:34:56");
    measure(zone, "both, swapped", "12-11-2026", "12:34:56");
  }
}
