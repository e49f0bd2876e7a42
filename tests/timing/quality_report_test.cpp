// What the time quality view shows, built from the timing's state: each text
// field from the states it tells apart, the plot's points over the last ten
// minutes with their marks, and the plot's offset axis.
#include "timing/quality_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/io/time_service.h"
#include "support/headless_panel.h"
#include "support/local_zone.h"
#include "support/test_names.h"
#include "timing/frame_timing.h"

namespace tarvel {
namespace {

constexpr Nanoseconds kMs = 1'000'000;
constexpr Nanoseconds kSecond = kNanosecondsPerSecond;
// 2026-12-16 10:00:00 UTC.
constexpr Nanoseconds kT0 = 1797415200 * kSecond;
// When the report is made: 10:16:40 UTC, 2000 s after the monotonic clock's start.
constexpr ArrivalTime kNow{kT0 + 1000 * kSecond, 2000 * kSecond};

class NamedFeed : public TimeServiceFeed {
 public:
  explicit NamedFeed(std::string name) : name_(std::move(name)) {}
  void send(const TimeSample&) override {}
  std::string describe() const override { return name_; }

 private:
  std::string name_;
};

NamedFeed socket_feed("chrony socket /run/chrony.tarvel.sock");
NamedFeed shm_feed("NTP shared memory unit 2");

// A frame that arrived `before` now, with its offset in ms (none: no time).
FrameRecord frame_before(Nanoseconds before, std::optional<double> offset_ms, bool follows = true,
                         bool clock_set = false) {
  FrameRecord record;
  record.arrival = {kNow.realtime - before, kNow.monotonic - before};
  if (offset_ms) record.offset = std::llround(*offset_ms * 1e6);
  record.follows_previous = follows;
  record.clock_set = clock_set;
  return record;
}

// Frames one a second, the last one second ago, with these offsets (oldest first).
void add_frames(TimingState& timing, const std::vector<std::optional<double>>& offsets_ms) {
  Nanoseconds before = static_cast<Nanoseconds>(offsets_ms.size()) * kSecond;
  for (const auto& ms : offsets_ms) {
    timing.frames.push_back(frame_before(before, ms));
    before -= kSecond;
  }
  timing.frames_received += offsets_ms.size();
  timing.last_frame = kNow.monotonic - kSecond;
  timing.last_frame_realtime = kNow.realtime - kSecond;
}

FeedState feed_state(NamedFeed& feed, std::size_t sent, std::optional<std::string> failing = {},
                     std::string last_failure = "") {
  FeedState state;
  state.feed = &feed;
  state.samples_sent = sent;
  state.failing = std::move(failing);
  state.last_failure = std::move(last_failure);
  return state;
}

using Field = std::function<std::string(const QualityReport&)>;
const Field offset = [](const QualityReport& r) { return r.offset; };
const Field statistics = [](const QualityReport& r) { return r.statistics; };
const Field frames = [](const QualityReport& r) { return r.frames; };
const Field last_update = [](const QualityReport& r) { return r.last_update; };
const Field last_frame = [](const QualityReport& r) { return r.last_frame; };
const Field time_service = [](const QualityReport& r) {
  std::string joined;
  for (const auto& line : r.time_service) joined += (joined.empty() ? "" : " | ") + line;
  return joined;
};

struct FieldCase {
  const char* legend;
  std::function<void(TimingState&)> fill;
  Field field;
  std::string expected;
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.legend; }

class ReportField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ReportField, SaysWhatTheTimingKeeps) {
  const FieldCase& c = GetParam();
  // Local times in UTC, so that the expected texts hold anywhere.
  const testing::LocalZone utc(testing::kUtc);
  TimingState timing;
  c.fill(timing);
  EXPECT_EQ(c.field(quality_report(timing, kNow)), c.expected);
}

std::vector<std::optional<double>> repeated(std::size_t count, double first, double second) {
  std::vector<std::optional<double>> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(i % 2 == 0 ? first : second);
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Quality, ReportField,
    ::testing::Values(
        // The latest offset in words.
        FieldCase{"no frame yet", [](TimingState&) {}, offset, "No frame from the master clock yet"},
        FieldCase{"frames without a time",
                  [](TimingState& t) {
                    add_frames(t, {std::nullopt, std::nullopt});
                  },
                  offset, "No offset yet: no frame with a time that reads"},
        FieldCase{"the latest frame with an offset",
                  [](TimingState& t) {
                    add_frames(t, {{3.0}, {-0.8}, std::nullopt});
                  },
                  offset, "PC 0.8 ms ahead of the master clock"},
        FieldCase{"a rejected frame says so",
                  [](TimingState& t) {
                    add_frames(t, {{0.2}});
                    t.frames.push_back(frame_before(0, 1000.0, /*follows=*/false));
                  },
                  offset, "PC 1000.0 ms behind the master clock (a rejected frame)"},
        // The mean and standard deviation of the latest 60.
        FieldCase{"no offset for figures", [](TimingState&) {}, statistics,
                  "none yet: no frame with a time that reads"},
        FieldCase{"one offset has no spread", [](TimingState& t) { add_frames(t, {{2.5}}); }, statistics,
                  "mean +2.500 ms, from 1 frame: no spread yet"},
        FieldCase{"fewer than sixty say how many",
                  [](TimingState& t) {
                    add_frames(t, {{1.0}, {2.0}, std::nullopt, {3.0}, {4.0}});
                  },
                  statistics, "mean +2.500 ms, standard deviation 1.291 ms (from 4 frames)"},
        FieldCase{"only the latest sixty",
                  [](TimingState& t) {
                    add_frames(t, repeated(10, 100.0, 100.0));
                    add_frames(t, repeated(60, -0.4, -0.6));
                  },
                  statistics, "mean -0.500 ms, standard deviation 0.101 ms"},
        // The counts.
        FieldCase{"received, rejected and malformed",
                  [](TimingState& t) {
                    t.frames_received = 3612;
                    t.frames_rejected = 3;
                    t.frames_failed_test = 1;
                  },
                  frames,
                  "3612 received, 3 of them rejected (not the second after the frame before); 1 malformed, ignored"},
        // The last clock update.
        FieldCase{"no update yet", [](TimingState&) {}, last_update, "none since Tarvel started"},
        FieldCase{"the update, when and how",
                  [](TimingState& t) {
                    t.last_update = ClockUpdateRecord{kNow.realtime - 300 * kSecond, "set, a step of +12.500 ms"};
                  },
                  last_update, "2026-12-16 10:11:40.000 (5 min ago): set, a step of +12.500 ms"},
        FieldCase{"an update that failed",
                  [](TimingState& t) {
                    t.last_update = ClockUpdateRecord{kNow.realtime - 2 * kSecond, "not set: no right to set it"};
                  },
                  last_update, "2026-12-16 10:16:38.000 (2.0 s ago): not set: no right to set it"},
        // The feeds to the time service.
        FieldCase{"no feed", [](TimingState&) {}, time_service,
                  "off: no feed is set (ChronySocket or NtpShmUnit in the section [TimeService] of the settings file)"},
        FieldCase{"each feed on a line of its own",
                  [](TimingState& t) {
                    t.feeds.push_back(feed_state(socket_feed, 523));
                    t.feeds.push_back(feed_state(shm_feed, 1, "NTP shared memory unit 2: no segment",
                                                 "NTP shared memory unit 2: no segment"));
                  },
                  time_service,
                  "chrony socket /run/chrony.tarvel.sock: 523 samples sent, no failure | "
                  "NTP shared memory unit 2: 1 sample sent, failing now: NTP shared memory unit 2: no segment"},
        FieldCase{
            "a feed that works again",
            [](TimingState& t) { t.feeds.push_back(feed_state(socket_feed, 0, std::nullopt, "no such socket")); },
            time_service,
            "chrony socket /run/chrony.tarvel.sock: 0 samples sent, not failing now; last failure: no such socket"},
        // The age of the last frame.
        FieldCase{"a frame just now",
                  [](TimingState& t) {
                    t.last_frame = kNow.monotonic - 400 * kMs;
                    t.last_frame_realtime = kNow.realtime - 400 * kMs;
                  },
                  last_frame, "0.4 s ago"},
        FieldCase{"a frame long ago, and why",
                  [](TimingState& t) {
                    t.last_frame = kNow.monotonic - 75 * kSecond;
                    t.last_frame_realtime = kNow.realtime - 75 * kSecond;
                    t.link_problem = "Com1 (/dev/ttyUSB0): the device failed";
                  },
                  last_frame, "75 s ago: Com1 (/dev/ttyUSB0): the device failed"},
        FieldCase{"no frame since the start", [](TimingState& t) { t.last_frame = kNow.monotonic - 12 * kSecond; },
                  last_frame, "none since Tarvel started listening, 12 s ago"},
        FieldCase{"not listening yet", [](TimingState&) {}, last_frame, "none yet"}),
    testing::NameFromLegend());

TEST(AgeText, CutsToTheUnitThatSuits) {
  EXPECT_EQ(age_text(-5 * kMs), "0.0 s");  // the clocks read in the other order
  EXPECT_EQ(age_text(9'970 * kMs), "9.9 s");
  EXPECT_EQ(age_text(42 * kSecond), "42 s");
  EXPECT_EQ(age_text(125 * kSecond), "2 min");
  EXPECT_EQ(age_text((3 * 3600 + 5 * 60 + 59) * kSecond), "3 h 5 min");
}

TEST(OffsetPlot, HoldsTheOffsetsOfTheLastTenMinutesInOrder) {
  TimingState timing;
  // One frame every 30 s for 12 minutes, the last one arriving now.
  std::vector<PlotPoint> expected;
  for (int k = 24; k >= 0; --k) {
    const double ms = 0.1 * k - 1.0;
    timing.frames.push_back(frame_before(k * 30 * kSecond, ms));
    if (k <= 20) expected.push_back({-0.5 * k, ms});
  }
  timing.frames.push_back(frame_before(5 * kSecond, std::nullopt));  // no time: no point
  const OffsetPlot plot = quality_report(timing, kNow).plot;
  ASSERT_EQ(plot.offsets.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(plot.offsets[i].minutes, expected[i].minutes, 1e-9) << i;
    EXPECT_NEAR(plot.offsets[i].offset_ms, expected[i].offset_ms, 1e-9) << i;
  }
  EXPECT_TRUE(plot.clock_updates.empty());
  EXPECT_TRUE(plot.rejected.empty());
}

TEST(OffsetPlot, MarksClockUpdatesAndRejectedFramesAndKeepsTheRangeOnTheTakenFrames) {
  TimingState timing;
  timing.frames.push_back(frame_before(11 * 60 * kSecond, 0.3, /*follows=*/false));  // before the span
  timing.frames.push_back(frame_before(240 * kSecond, 0.5, /*follows=*/false));      // the first after a gap
  timing.frames.push_back(frame_before(180 * kSecond, 2.0, true, /*clock_set=*/true));
  timing.frames.push_back(frame_before(120 * kSecond, 0.1));
  timing.frames.push_back(frame_before(60 * kSecond, -5000.0, /*follows=*/false));  // garbled on the line
  timing.frames.push_back(frame_before(0, -0.2));
  const OffsetPlot plot = quality_report(timing, kNow).plot;
  EXPECT_EQ(plot.offsets.size(), 5u);
  EXPECT_EQ(plot.offsets[3], (PlotPoint{-1.0, -5000.0}));
  EXPECT_EQ(plot.clock_updates, (std::vector<PlotPoint>{{-3.0, 2.0}}));
  // The range is that of the frames taken (-0.2 to 2.0); the garbled frame's
  // mark sits at its lower edge.
  EXPECT_NEAR(plot.low_ms, -0.5, 1e-9);
  EXPECT_NEAR(plot.high_ms, 2.5, 1e-9);
  ASSERT_EQ(plot.rejected.size(), 2u);
  EXPECT_EQ(plot.rejected[0], (PlotPoint{-4.0, 0.5}));
  EXPECT_EQ(plot.rejected[1].minutes, -1.0);
  EXPECT_NEAR(plot.rejected[1].offset_ms, plot.low_ms, 1e-9);
}

struct RangeCase {
  const char* legend;
  std::vector<double> offsets_ms;
  double low, high, step;
  int decimals;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.legend; }

class OffsetRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(OffsetRange, RoundStepsAroundTheOffsets) {
  const RangeCase& c = GetParam();
  TimingState timing;
  for (std::size_t i = 0; i < c.offsets_ms.size(); ++i)
    timing.frames.push_back(frame_before(static_cast<Nanoseconds>(c.offsets_ms.size() - i) * kSecond, c.offsets_ms[i]));
  const OffsetPlot plot = quality_report(timing, kNow).plot;
  EXPECT_NEAR(plot.low_ms, c.low, 1e-9);
  EXPECT_NEAR(plot.high_ms, c.high, 1e-9);
  EXPECT_NEAR(plot.step_ms, c.step, 1e-9);
  EXPECT_EQ(plot.decimals, c.decimals);
  ASSERT_FALSE(plot.ticks_ms.empty());
  EXPECT_NEAR(plot.ticks_ms.front(), c.low, 1e-9);
  EXPECT_NEAR(plot.ticks_ms.back(), c.high, 1e-9);
  EXPECT_EQ(plot.ticks_ms.size(), static_cast<std::size_t>(std::lround((c.high - c.low) / c.step)) + 1);
  // Zero, where the range holds it, is a tick of its own, exactly.
  if (c.low < 0 && c.high > 0) {
    EXPECT_NE(std::find(plot.ticks_ms.begin(), plot.ticks_ms.end(), 0.0), plot.ticks_ms.end());
  }
  for (const double ms : c.offsets_ms) {
    EXPECT_LT(plot.low_ms, ms);
    EXPECT_GT(plot.high_ms, ms);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Quality, OffsetRange,
    ::testing::Values(RangeCase{"none", {}, -1, 1, 0.5, 1},
                      RangeCase{"a quiet line is shown at least 1 ms wide", {0.1, 0.3, 0.2}, -0.4, 0.8, 0.2, 1},
                      RangeCase{"far from zero", {12.30, 12.35}, 11.6, 13.0, 0.2, 1},
                      // Three steps of 0.2 up from -0.6 miss zero by a hair.
                      RangeCase{"zero among steps of a fifth", {-0.45, 0.6}, -0.6, 0.8, 0.2, 1},
                      RangeCase{"tens of milliseconds", {-20, 30}, -30, 40, 10, 0},
                      RangeCase{"a second off", {-900, -1020}, -1050, -850, 50, 0}),
    testing::NameFromLegend());

// Through the timing itself: what the count calls rejected is what the plot marks.
TEST(QualityReport, CountsAndMarksTheSameRejectedFrames) {
  testing::HeadlessPanel h;
  h.clock.monotonic = kNow.monotonic;
  for (int n = 0; n < 6; ++n) {
    CompleteFrame frame;
    frame.arrival = {kT0 + n * kSecond + 2 * kMs, kNow.monotonic - (6 - n) * kSecond};
    frame.time = TimeOfDay{10, 0, n};
    frame.instant = kT0 + n * kSecond;
    frame.true_time = frame.instant;
    frame.follows_previous = n != 0 && n != 3;
    record_frame(h.panel, frame);
  }
  const QualityReport report = quality_report(h.panel.timing, kNow);
  EXPECT_EQ(report.frames,
            "6 received, 2 of them rejected (not the second after the frame before); 0 malformed, ignored");
  ASSERT_EQ(report.plot.rejected.size(), 2u);
  EXPECT_EQ(report.plot.rejected[0].minutes, -0.1);
  EXPECT_NEAR(report.plot.rejected[1].minutes, -0.05, 1e-12);
  EXPECT_EQ(report.plot.offsets.size(), 6u);
}

}  // namespace
}  // namespace tarvel
