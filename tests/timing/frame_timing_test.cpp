// The timing of the frames on doubles: the offsets kept and their figures,
// the samples handed to the time service, and a display that says when no
// frame comes. The feeds are recording doubles here (the real ones have
// their own tests over real sockets and shared memory, and end to end
// through a private chronyd); the clock answers the times the test sets.
#include "timing/frame_timing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/failure.h"
#include "core/io/time_service.h"
#include "support/headless_panel.h"
#include "support/test_names.h"
#include "timing/statistics.h"

namespace tarvel {
namespace {

constexpr Nanoseconds kMs = 1'000'000;
constexpr Nanoseconds kSecond = kNanosecondsPerSecond;
// 2026-12-16 10:00:00 UTC.
constexpr Nanoseconds kT0 = 1797415200 * kSecond;

class RecordingFeed : public TimeServiceFeed {
 public:
  std::vector<TimeSample> samples;
  std::optional<Failure> failing;
  void send(const TimeSample& sample) override {
    if (failing) throw *failing;
    samples.push_back(sample);
  }
  std::string describe() const override { return "chrony socket /run/test.sock"; }
};

struct Timing : ::testing::Test {
  Timing() {
    h.clock.monotonic = 500 * kSecond;
    FeedState state;
    state.feed = &feed;
    h.panel.timing.feeds.push_back(state);
  }
  // A frame that names kT0 + n seconds, arriving `late` after it (PC time).
  CompleteFrame frame(int n, Nanoseconds late, bool follows = true, bool dated = true) {
    CompleteFrame f;
    f.arrival = {kT0 + n * kSecond + late, 100 * kSecond + n * kSecond + late};
    f.time = TimeOfDay{10, 0, n};
    if (dated) f.date = CalendarDate{2026, 12, 16};
    f.instant = kT0 + n * kSecond;
    f.true_time = *f.instant + h.panel.line_delay;
    f.follows_previous = follows;
    return f;
  }
  testing::HeadlessPanel h;
  RecordingFeed feed;
};

TEST_F(Timing, TheOffsetIsTheTrueTimeMinusThePcsTimeAtArrival) {
  h.panel.line_delay = 23'958'000;                        // the master clock marks the second with the first character
  record_frame(h.panel, frame(1, 23'958'000 + 5 * kMs));  // the PC 5 ms behind: it reads later
  record_frame(h.panel, frame(2, 23'958'000 - 3 * kMs));
  const auto& frames = h.panel.timing.frames;
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].offset, -5 * kMs);
  EXPECT_EQ(frames[1].offset, 3 * kMs);
  EXPECT_EQ(h.panel.timing.frames_received, 2u);
}

TEST_F(Timing, OnlyFramesThatPassTheClockUpdatesChecksGoToTheTimeService) {
  record_frame(h.panel, frame(1, 2 * kMs, /*follows=*/false));  // the first, or after a garbled one
  record_frame(h.panel, frame(2, 2 * kMs));
  record_frame(h.panel, frame(3, 2 * kMs, true, /*dated=*/false));  // the time alone
  CompleteFrame no_time = frame(4, 2 * kMs);
  no_time.time.reset();
  no_time.instant.reset();
  no_time.true_time.reset();
  record_frame(h.panel, no_time);
  ASSERT_EQ(feed.samples.size(), 1u);
  EXPECT_EQ(to_nanoseconds(feed.samples[0].arrival), kT0 + 2 * kSecond + 2 * kMs);
  EXPECT_DOUBLE_EQ(feed.samples[0].offset_seconds, -0.002);
  EXPECT_EQ(h.panel.timing.feeds[0].samples_sent, 1u);
  // Every frame is kept; the one without time has no offset.
  ASSERT_EQ(h.panel.timing.frames.size(), 4u);
  EXPECT_FALSE(h.panel.timing.frames[3].offset);
}

TEST_F(Timing, AFeedThatFailsIsToldOnceLoggedAndToldAgainWhenItWorks) {
  feed.failing = Failure("chrony socket /run/test.sock: no such socket; is chronyd running?", "socket missing");
  for (int n = 1; n <= 3; ++n) record_frame(h.panel, frame(n, kMs));
  ASSERT_EQ(h.notifier.notices.size(), 1u);
  EXPECT_NE(h.notifier.notices[0].find("no such socket"), std::string::npos) << h.notifier.notices[0];
  EXPECT_EQ(h.panel.timing.feeds[0].failing, feed.failing->description());
  feed.failing.reset();
  record_frame(h.panel, frame(4, kMs));
  ASSERT_EQ(h.notifier.notices.size(), 2u);
  EXPECT_NE(h.notifier.notices[1].find("again"), std::string::npos) << h.notifier.notices[1];
  EXPECT_EQ(h.notifier.recoveries, std::vector<std::string>{h.notifier.notices[1]});  // as information
  EXPECT_FALSE(h.panel.timing.feeds[0].failing);
  // The failure and the recovery are in the log, once each.
  std::size_t feed_lines = 0;
  for (const auto& line : h.log.lines)
    if (line.rfind("feed ", 0) == 0) ++feed_lines;
  EXPECT_EQ(feed_lines, 2u) << ::testing::PrintToString(h.log.lines);
}

// The first frame after a start or a gap has none to follow: counted
// apart, not among the rejected; a frame dated before this Tarvel was made
// is kept but fed to no time service.
TEST_F(Timing, FirstFramesAfterAGapAreCountedApartAndTooEarlyDatesAreNotFed) {
  CompleteFrame first = frame(1, kMs, /*follows=*/false);
  first.after_gap = true;
  record_frame(h.panel, first);
  record_frame(h.panel, frame(2, kMs, /*follows=*/false));  // garbled
  CompleteFrame too_early = frame(3, kMs);
  too_early.before_floor = true;
  record_frame(h.panel, too_early);
  record_frame(h.panel, frame(4, kMs));
  EXPECT_EQ(h.panel.timing.frames_received, 4u);
  EXPECT_EQ(h.panel.timing.frames_after_gap, 1u);
  EXPECT_EQ(h.panel.timing.frames_rejected, 1u);
  ASSERT_EQ(feed.samples.size(), 1u);
  EXPECT_EQ(to_nanoseconds(feed.samples[0].arrival), kT0 + 4 * kSecond + kMs);
  EXPECT_EQ(h.panel.timing.frames.size(), 4u);
}

// A failure that repeats with other details (the arrival its text names)
// is one failure for the log: a line when it begins, and again only when
// its kind changes.
TEST_F(Timing, AFeedFailureIsLoggedOnceWhateverItsDetails) {
  for (int n = 1; n <= 5; ++n) {
    feed.failing = Failure("a sample was not sent (arrival " + std::to_string(n) + " s)", "unusable sample");
    record_frame(h.panel, frame(n, kMs));
  }
  feed.failing = Failure("no such socket", "socket missing");
  record_frame(h.panel, frame(6, kMs));
  std::vector<std::string> feed_lines;
  for (const auto& line : h.log.lines)
    if (line.rfind("feed ", 0) == 0) feed_lines.push_back(line);
  ASSERT_EQ(feed_lines.size(), 2u) << ::testing::PrintToString(h.log.lines);
  EXPECT_NE(feed_lines[0].find("(arrival 1 s)"), std::string::npos) << feed_lines[0];
  EXPECT_NE(feed_lines[1].find("no such socket"), std::string::npos) << feed_lines[1];
  // The view shows the latest details all the same.
  EXPECT_EQ(h.panel.timing.feeds[0].failing, "no such socket");
}

TEST_F(Timing, TheLatestFramesAreKeptAndNoMore) {
  for (int n = 0; n < 3700; ++n) record_frame(h.panel, frame(n % 60, kMs));
  EXPECT_EQ(h.panel.timing.frames.size(), TimingState::kFramesKept);
  EXPECT_EQ(h.panel.timing.frames_received, 3700u);
}

TEST_F(Timing, AStaleDisplaySaysSinceWhenAndWhyAndTheNextFrameMakesItLive) {
  Label& timedis = h.panel.controls.Timedis;
  record_frame(h.panel, frame(1, kMs));
  h.clock.monotonic = 101 * kSecond + kMs + kStaleAfter - 1;
  check_frames_still_come(h.panel);
  EXPECT_EQ(timedis.stale_note(), "");
  h.panel.timing.link_problem = "Com1 (/dev/ttyUSB0): the device failed";
  h.clock.monotonic = 101 * kSecond + kMs + 7 * kSecond;
  check_frames_still_come(h.panel);
  EXPECT_NE(timedis.stale_note().find("No frame from the master clock since "), std::string::npos)
      << timedis.stale_note();
  EXPECT_NE(timedis.stale_note().find("(7 s): Com1 (/dev/ttyUSB0): the device failed"), std::string::npos)
      << timedis.stale_note();
  EXPECT_EQ(h.tray.state_line, timedis.stale_note());
  record_frame(h.panel, frame(9, kMs));
  EXPECT_EQ(timedis.stale_note(), "");
  EXPECT_EQ(h.tray.state_line, "");
}

struct StatisticsCase {
  const char* legend;
  std::vector<std::optional<double>> offsets_ms;  // oldest first; none for a frame without offset
  std::size_t frames;
  double mean_ms;
  double standard_deviation_ms;
};

void PrintTo(const StatisticsCase& c, std::ostream* os) { *os << c.legend; }

class Statistics : public ::testing::TestWithParam<StatisticsCase> {};

TEST_P(Statistics, OverTheLatestSixtyFramesWithAnOffset) {
  const StatisticsCase& c = GetParam();
  std::deque<FrameRecord> frames;
  for (const auto& ms : c.offsets_ms) {
    FrameRecord record;
    if (ms) record.offset = static_cast<Nanoseconds>(*ms * 1e6);
    frames.push_back(record);
  }
  const OffsetStatistics s = statistics_of_latest(frames);
  EXPECT_EQ(s.frames, c.frames);
  EXPECT_NEAR(s.mean_ms, c.mean_ms, 1e-9);
  EXPECT_NEAR(s.standard_deviation_ms, c.standard_deviation_ms, 1e-9);
}

std::vector<std::optional<double>> older_then_latest(double older, std::size_t older_count, double latest) {
  std::vector<std::optional<double>> out(older_count, older);
  out.insert(out.end(), 60, latest);
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Timing, Statistics,
    ::testing::Values(StatisticsCase{"none", {}, 0, 0, 0}, StatisticsCase{"one", {{2.5}}, 1, 2.5, 0},
                      StatisticsCase{"spread", {{1}, {2}, {3}, {4}}, 4, 2.5, 1.2909944487358056},
                      StatisticsCase{"frames without offset count as frames, not as offsets",
                                     {{1}, std::nullopt, {3}},
                                     2,
                                     2,
                                     1.4142135623730951},
                      StatisticsCase{"only the latest sixty", older_then_latest(100, 40, -0.5), 60, -0.5, 0}),
    testing::NameFromLegend());

TEST(OffsetInWords, SaysWhichIsAheadInPlainWords) {
  EXPECT_EQ(offset_in_words(-800'000), "PC 0.8 ms ahead of the master clock");
  EXPECT_EQ(offset_in_words(12'000'000), "PC 12.0 ms behind the master clock");
  EXPECT_EQ(offset_in_words(40'000), "PC on time with the master clock");
}

}  // namespace
}  // namespace tarvel
