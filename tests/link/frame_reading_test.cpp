// A frame whose moment nanoseconds cannot hold (before 21 September 1677 or
// after 11 April 2262) has no instant and says why: held as the nearest
// instant that can be, it would name another time of day than the frame's.
#include "link/frame_reading.h"

#include <gtest/gtest.h>

#include <string>

#include "link/frame_texts.h"
#include "support/local_zone.h"

namespace tarvel {
namespace {

using testing::kBerlinRules;
using testing::LocalZone;
using testing::utc;

struct FrameCase {
  const char* name;
  std::string date;
  const char* time;
  Nanoseconds arrival;
  bool has_instant;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class FrameInstant : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameInstant, IsHeldExactlyOrFailsSayingWhy) {
  LocalZone zone(kBerlinRules);
  const FrameCase& c = GetParam();
  const FrameReading reading = read_complete_frame(c.date, c.time, ArrivalTime{c.arrival, 0}, {});
  ASSERT_TRUE(reading.frame.time.has_value());
  EXPECT_EQ(reading.frame.instant.has_value(), c.has_instant);
  if (c.has_instant) return;
  ASSERT_TRUE(reading.instant_failure.has_value());
  EXPECT_EQ(reading.instant_failure->kind(), kBeyondInstants);
  EXPECT_NE(reading.instant_failure->description().find(quoted_frame(c.date, c.time)), std::string::npos)
      << reading.instant_failure->description();
}

const Nanoseconds k2026 = to_nanoseconds(utc("2026-12-16 09:00:00"));
// A PC's clock that reads 2385 arrives held as the last instant there is,
// 11 April 2262 23:47:16 UTC: noon in Berlin nearest to it is the 12th.
const Nanoseconds kPast2262 = to_nanoseconds(utc("2385-06-01 00:00:00"));

INSTANTIATE_TEST_SUITE_P(Frames, FrameInstant,
                         ::testing::Values(FrameCase{"in_2026", "12-16-2026", "10:00:05", k2026, true},
                                           FrameCase{"dated_past_2262", "12-31-2300", "12:00:00", k2026, false},
                                           FrameCase{"dated_before_1677", "01-01-1600", "12:00:00", k2026, false},
                                           FrameCase{"no_date_on_a_pc_past_2262", kNoDate, "12:00:00", kPast2262,
                                                     false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvel
