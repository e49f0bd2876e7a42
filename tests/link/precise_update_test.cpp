// The clock update sets the instant the frame names, plus the line delay,
// plus the time gone since its carriage return arrived: not the whole second
// at the moment of the call. The clock is a recording double (tests never
// set the real one) whose monotonic time the test moves; the arrival is
// handed to the update as the receive handler hands it.
#include <gtest/gtest.h>

#include "link/clock_update.h"
#include "support/feeding_port.h"
#include "support/local_zone.h"
#include "support/recording_doubles.h"

namespace tarvel {
namespace {

constexpr Nanoseconds kMs = 1'000'000;

struct PreciseCase {
  const char* legend;
  Nanoseconds line_delay;
  Nanoseconds late;     // how long after the named second the CR arrived
  Nanoseconds elapsed;  // from the CR's arrival to the clock update
  const char* sets;     // UTC, to the nanosecond
};

void PrintTo(const PreciseCase& c, std::ostream* os) { *os << c.legend; }

class PreciseUpdate : public ::testing::TestWithParam<PreciseCase> {};

TEST_P(PreciseUpdate, SetsTheFramesInstantPlusTheLineDelayPlusTheTimeSinceItArrived) {
  const PreciseCase& c = GetParam();
  testing::LocalZone zone(testing::kUtc);
  testing::PanelOnDoubles<testing::FeedingPort> p;
  p.panel.controls.UpdateEnable.set_value(1);
  p.panel.state.UpdateRate = 1;
  p.panel.state.Secctr = 2;
  p.panel.line_delay = c.line_delay;
  p.panel.state.DateString = "12-16-2026";
  const Nanoseconds named = to_nanoseconds(testing::utc("2026-12-16 10:00:01"));
  for (int n = 0; n < 2; ++n) {
    p.panel.state.TimeString = n == 0 ? "10:00:00" : "10:00:01";
    const ArrivalTime arrival{named - (1 - n) * kNanosecondsPerSecond + c.late, 1000 * kNanosecondsPerSecond + n};
    p.clock.monotonic = arrival.monotonic + c.elapsed;
    clock_update(p.panel, arrival);
  }
  ASSERT_EQ(p.clock.instants.size(), 1u);
  EXPECT_EQ(testing::utc_text(to_timespec(p.clock.instants[0])), c.sets);
}

INSTANTIATE_TEST_SUITE_P(ClockUpdate, PreciseUpdate,
                         ::testing::Values(
                             // With no line delay, only the time since the arrival is added.
                             PreciseCase{"no_delay", 0, 3 * kMs, 250'000, "2026-12-16 10:00:01.000250000Z"},
                             // The master clock marks the second with the first character: the CR
                             // comes 23.958 ms after it.
                             PreciseCase{"first_character_marks_the_second", 23'958'000, 30 * kMs, kMs,
                                         "2026-12-16 10:00:01.024958000Z"},
                             PreciseCase{"a_slow_update", 0, kMs, 400 * kMs, "2026-12-16 10:00:01.400000000Z"}),
                         [](const auto& info) { return std::string(info.param.legend); });

}  // namespace
}  // namespace tarvel
