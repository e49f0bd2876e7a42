// Samples fed through both adapters reach a real chronyd (a private one,
// which never controls the clock) and show there as the master clock's
// offset. chronyc shows the local clock relative to the source: a master
// clock 5 ms ahead of this PC reads as -5 ms.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <thread>

#include "feeds/chrony_sock_feed.h"
#include "feeds/ntp_shm_feed.h"
#include "support/private_chronyd.h"

namespace tarvel {
namespace {

using testing::ChronyTools;
using testing::PrivateChronyd;

// Within this of what chronyd should show.
constexpr double kTolerance = 1e-3;
// Ten frames a second: chronyd takes the samples as they come and filters
// them once a second (poll 0), so the test takes seconds, not minutes.
constexpr auto kPace = std::chrono::milliseconds(100);
constexpr auto kLimit = std::chrono::seconds(20);

struct MasterClock {
  const char* name;
  double offset;  // true time minus system time
};

void PrintTo(const MasterClock& c, std::ostream* os) { *os << c.name; }

bool shows(const std::optional<testing::ChronySource>& source, double expected) {
  return source && source->has_sample && std::fabs(source->measured_offset - expected) < kTolerance;
}

bool estimates(const PrivateChronyd& chronyd, const std::string& refid, double expected) {
  for (const auto& stats : chronyd.sourcestats()) {
    if (stats.refid == refid) {
      return stats.samples >= 3 && std::fabs(stats.offset - expected) < kTolerance && stats.std_dev < kTolerance;
    }
  }
  return false;
}

class TimeServiceFeeds : public ::testing::TestWithParam<MasterClock> {};

TEST_P(TimeServiceFeeds, ChronydShowsTheMasterClocksOffsetForBoth) {
  std::string why_not;
  const std::optional<ChronyTools> tools = testing::find_chrony_tools(why_not);
  if (!tools) GTEST_SKIP() << why_not;

  PrivateChronyd chronyd(*tools);
  ChronySockFeed sock(chronyd.sock_path());
  NtpShmFeed shm(chronyd.shm_unit());
  const double expected = -GetParam().offset;

  const auto started = std::chrono::steady_clock::now();
  bool both_shown = false;
  while (!both_shown && std::chrono::steady_clock::now() - started < kLimit) {
    TimeSample sample;
    clock_gettime(CLOCK_REALTIME, &sample.arrival);
    sample.offset_seconds = GetParam().offset;
    sock.send(sample);
    shm.send(sample);
    both_shown = shows(chronyd.source(PrivateChronyd::kSockRefid), expected) &&
                 shows(chronyd.source(PrivateChronyd::kShmRefid), expected) &&
                 estimates(chronyd, PrivateChronyd::kSockRefid, expected) &&
                 estimates(chronyd, PrivateChronyd::kShmRefid, expected);
    if (!both_shown) std::this_thread::sleep_for(kPace);
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);

  std::string seen;
  for (const auto& s : chronyd.sources()) {
    seen += s.refid + " measured " + std::to_string(s.measured_offset) + " s, reach " + std::to_string(s.reach) + "\n";
  }
  for (const auto& s : chronyd.sourcestats()) {
    seen += s.refid + " estimated " + std::to_string(s.offset) + " s +/- " + std::to_string(s.std_dev) + " s from " +
            std::to_string(s.samples) + " samples\n";
  }
  EXPECT_TRUE(both_shown) << "expected " << expected << " s within " << kLimit.count() << " s; chronyd shows:\n"
                          << seen << "its log:\n"
                          << chronyd.log();
  RecordProperty("chronyd_start_ms", static_cast<int>(chronyd.start_time().count()));
  RecordProperty("both_shown_after_ms", static_cast<int>(took.count()));
  RecordProperty("chronyd_stop_ms", static_cast<int>(chronyd.stop().count()));
}

INSTANTIATE_TEST_SUITE_P(Offsets, TimeServiceFeeds,
                         ::testing::Values(MasterClock{"master_clock_5ms_ahead", 0.005},
                                           MasterClock{"master_clock_20ms_behind", -0.020}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvel
