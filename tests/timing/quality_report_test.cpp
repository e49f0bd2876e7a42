// What the time quality view shows, built from the timing's state: each text
// field from the states it tells apart, the plot's points over the last ten
// minutes with their marks, and the plot's offset axis, which follows the
// bulk of the offsets when a busy PC reads some frames late.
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
                         bool clock_set = false, bool after_gap = false) {
  FrameRecord record;
  record.arrival = {kNow.realtime - before, kNow.monotonic - before};
  if (offset_ms) record.offset = std::llround(*offset_ms * 1e6);
  record.follows_previous = follows;
  record.clock_set = clock_set;
  record.after_gap = after_gap;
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
const Field median = [](const QualityReport& r) { return r.median; };
const Field stale = [](const QualityReport& r) { return std::string(r.stale ? "dimmed" : "lit"); };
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
        FieldCase{"the first frame after a gap is not called rejected",
                  [](TimingState& t) {
                    t.frames.push_back(frame_before(0, 1.0, /*follows=*/false, false, /*after_gap=*/true));
                  },
                  offset, "PC 1.0 ms behind the master clock"},
        // Beside it, the median of the latest 60, which one late frame does not move.
        FieldCase{"no median without an offset", [](TimingState& t) { add_frames(t, {std::nullopt}); }, median, ""},
        FieldCase{"the median of the latest frames",
                  [](TimingState& t) {
                    add_frames(t, repeated(59, 0.3, 0.35));
                    add_frames(t, {{-6.0}});
                  },
                  median, "median of the last 60: PC 0.3 ms behind"},
        FieldCase{"a median near zero",
                  [](TimingState& t) {
                    add_frames(t, {{0.04}, {-0.9}, {0.01}});
                  },
                  median, "median of the last 3: PC on time"},
        FieldCase{"a median ahead", [](TimingState& t) { add_frames(t, {{-2.25}}); }, median,
                  "median of the last 1: PC 2.2 ms ahead"},
        // Dimmed with the date and time when no frame has come for 3 s.
        FieldCase{"a frame a second ago", [](TimingState& t) { add_frames(t, {{0.1}}); }, stale, "lit"},
        FieldCase{"no frame for three seconds",
                  [](TimingState& t) {
                    add_frames(t, {{0.1}});
                    t.last_frame = kNow.monotonic - 3 * kSecond;
                  },
                  stale, "dimmed"},
        FieldCase{"no frame since listening began", [](TimingState& t) { t.last_frame = kNow.monotonic - 5 * kSecond; },
                  stale, "dimmed"},
        // The figures of the latest 60.
        FieldCase{"no offset for figures", [](TimingState&) {}, statistics,
                  "none yet: no frame with a time that reads"},
        FieldCase{"one offset has no spread", [](TimingState& t) { add_frames(t, {{2.5}}); }, statistics,
                  "median +2.500 ms, from 1 frame: no spread yet"},
        FieldCase{"fewer than sixty say how many",
                  [](TimingState& t) {
                    add_frames(t, {{1.0}, {2.0}, std::nullopt, {3.0}, {4.0}});
                  },
                  statistics,
                  "median +2.500 ms, 90% from +1.150 to +3.850 ms, no outlier; mean +2.500 ms, standard deviation "
                  "1.291 ms (from 4 frames)"},
        FieldCase{"only the latest sixty",
                  [](TimingState& t) {
                    add_frames(t, repeated(10, 100.0, 100.0));
                    add_frames(t, repeated(60, -0.4, -0.6));
                  },
                  statistics,
                  "median -0.500 ms, 90% from -0.600 to -0.400 ms, no outlier; mean -0.500 ms, standard deviation "
                  "0.101 ms"},
        // One frame read 6 ms late moves the mean and swells the standard
        // deviation; the median and the 90% range stay with the rest.
        FieldCase{"one late frame is an outlier",
                  [](TimingState& t) {
                    add_frames(t, repeated(59, 0.3, 0.35));
                    add_frames(t, {{-6.0}});
                  },
                  statistics,
                  "median +0.300 ms, 90% from +0.300 to +0.350 ms, 1 outlier; mean +0.219 ms, standard deviation "
                  "0.817 ms"},
        // The counts.
        FieldCase{"received, rejected, after a gap and malformed",
                  [](TimingState& t) {
                    t.frames_received = 3612;
                    t.frames_rejected = 3;
                    t.frames_after_gap = 2;
                    t.frames_failed_test = 1;
                  },
                  frames,
                  "3612 received, 3 of them rejected (not the second after the frame before), 2 the first after a "
                  "start or a gap; 1 malformed, ignored"},
        FieldCase{"bytes dropped in a flood",
                  [](TimingState& t) {
                    t.frames_received = 12;
                    t.frames_after_gap = 1;
                    t.bytes_dropped = 65536;
                  },
                  frames,
                  "12 received, 0 of them rejected (not the second after the frame before), 1 the first after a "
                  "start or a gap; 0 malformed, ignored; 65536 bytes dropped in a flood"},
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
        FieldCase{"no feed", [](TimingState& t) { t.where_feeds_are_set = "ChronySocket in [TimeService]"; },
                  time_service, "off: no feed is set (ChronySocket in [TimeService])"},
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

TEST(OffsetPlot, MarksClockUpdatesRejectedFramesAndThoseBeyondTheScale) {
  TimingState timing;
  timing.frames.push_back(frame_before(11 * 60 * kSecond, 0.3, /*follows=*/false));  // before the span
  timing.frames.push_back(frame_before(240 * kSecond, 0.5, /*follows=*/false, false, /*after_gap=*/true));
  timing.frames.push_back(frame_before(180 * kSecond, 2.0, true, /*clock_set=*/true));
  timing.frames.push_back(frame_before(120 * kSecond, 0.1));
  timing.frames.push_back(frame_before(60 * kSecond, -5000.0, /*follows=*/false));  // garbled on the line
  timing.frames.push_back(frame_before(0, -0.2));
  const OffsetPlot plot = quality_report(timing, kNow).plot;
  EXPECT_EQ(plot.clock_updates, (std::vector<PlotPoint>{{-3.0, 2.0}}));
  // The scale holds the bulk (-0.2 to 2.0); the garbled frame lies beyond
  // it and is drawn at its lower edge, and marked there.
  EXPECT_LT(plot.low_ms, -0.2);
  EXPECT_GT(plot.high_ms, 2.0);
  EXPECT_GT(plot.low_ms, -2.0);
  ASSERT_EQ(plot.offsets.size(), 5u);
  EXPECT_EQ(plot.offsets[3], (PlotPoint{-1.0, plot.low_ms}));
  EXPECT_EQ(plot.outliers, (std::vector<PlotPoint>{{-1.0, plot.low_ms}}));
  // The first frame after the gap had no frame before it: it is not marked
  // as rejected, the garbled one is.
  EXPECT_EQ(plot.rejected, (std::vector<PlotPoint>{{-1.0, plot.low_ms}}));
}

// Offsets with spikes, one a second over the ten minutes: the scale follows
// their bulk, which fills most of the plot's height; the frames beyond it
// are drawn at its edge and marked, and the figures of the latest 60 count
// them and keep the median with the rest.
struct SpikeCase {
  const char* legend;
  std::function<double(int)> offset_ms;  // of frame k, 0 to 599, the latest 599
  std::size_t beyond_the_scale;          // over the ten minutes
  std::size_t outliers;                  // in the figures of the latest 60
  double median_ms;                      // of the latest 60, within 0.05 ms
};

void PrintTo(const SpikeCase& c, std::ostream* os) { *os << c.legend; }

class Spikes : public ::testing::TestWithParam<SpikeCase> {};

// A USB adapter's jitter: within 0.3 ms of zero, the same at every run.
double jitter(int k) { return 0.3 * std::sin(1.7 * k); }

TEST_P(Spikes, TheScaleFollowsTheBulkAndWhatLiesBeyondIsMarkedAndCounted) {
  const SpikeCase& c = GetParam();
  TimingState timing;
  std::vector<double> offsets;
  for (int k = 0; k < 600; ++k) {
    offsets.push_back(c.offset_ms(k));
    timing.frames.push_back(frame_before((599 - k) * kSecond, offsets.back()));
  }
  timing.frames_received = 600;
  timing.last_frame = kNow.monotonic;
  const QualityReport report = quality_report(timing, kNow);
  const OffsetPlot& plot = report.plot;

  std::vector<double> within;
  std::size_t beyond = 0;
  for (std::size_t k = 0; k < offsets.size(); ++k) {
    const bool inside = offsets[k] >= plot.low_ms && offsets[k] <= plot.high_ms;
    if (inside) within.push_back(offsets[k]);
    else ++beyond;
    // Each point at its offset, or at the edge it lies beyond.
    EXPECT_NEAR(plot.offsets[k].offset_ms, std::clamp(offsets[k], plot.low_ms, plot.high_ms), 1e-6) << k;
  }
  EXPECT_EQ(beyond, c.beyond_the_scale);
  EXPECT_EQ(plot.outliers.size(), beyond);
  for (const PlotPoint& mark : plot.outliers)
    EXPECT_TRUE(mark.offset_ms == plot.low_ms || mark.offset_ms == plot.high_ms) << mark.offset_ms;
  // The bulk spans at least half of the scale.
  ASSERT_FALSE(within.empty());
  const auto [lowest, highest] = std::minmax_element(within.begin(), within.end());
  const double scale = plot.high_ms - plot.low_ms;
  EXPECT_GE((*highest - *lowest) / scale, 0.5) << plot.low_ms << " to " << plot.high_ms;

  const std::string outliers = c.outliers == 0 ? "no outlier" : std::to_string(c.outliers) + " outlier";
  EXPECT_NE(report.statistics.find(", " + outliers), std::string::npos) << report.statistics;
  const double median = std::stod(report.statistics.substr(std::string("median ").size()));
  EXPECT_NEAR(median, c.median_ms, 0.05) << report.statistics;
}

INSTANTIATE_TEST_SUITE_P(
    Quality, Spikes,
    ::testing::Values(SpikeCase{"a quiet line", [](int k) { return 0.3 + jitter(k); }, 0, 0, 0.3},
                      // A busy PC reads one frame in 37 from 2 to 6 ms late: 2.7% of them,
                      // more than the 1% that the 99th percentile leaves out.
                      SpikeCase{"a busy pc reads frames late",
                                [](int k) { return 0.3 + jitter(k) - (k % 37 == 5 ? 2.0 + k % 5 : 0.0); }, 17, 2, 0.3},
                      SpikeCase{"one late frame among the latest",
                                [](int k) { return 0.3 + jitter(k) - (k == 590 ? 6.0 : 0.0); }, 1, 1, 0.3},
                      SpikeCase{"a frame garbled on the line",
                                [](int k) { return jitter(k) + (k == 300 ? 10'000.0 : 0.0); }, 1, 0, 0.0},
                      // Not spikes: a PC drifting 10 ms in ten minutes, and a clock set
                      // by 30 ms halfway; the scale holds them all.
                      SpikeCase{"a drifting pc", [](int k) { return k / 60.0 + jitter(k); }, 0, 0, 9.5},
                      SpikeCase{"a clock step", [](int k) { return (k < 300 ? 30.0 : 0.0) + jitter(k); }, 0, 0, 0.0}),
    testing::NameFromLegend());

struct RangeCase {
  const char* legend;
  std::vector<double> offsets_ms;
  double low, high;  // within a microsecond
  double step;
  int decimals;
  std::vector<double> ticks;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.legend; }

class OffsetRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(OffsetRange, HoldsTheOffsetsWithRoomAndLabelsRoundSteps) {
  const RangeCase& c = GetParam();
  TimingState timing;
  for (std::size_t i = 0; i < c.offsets_ms.size(); ++i)
    timing.frames.push_back(frame_before(static_cast<Nanoseconds>(c.offsets_ms.size() - i) * kSecond, c.offsets_ms[i]));
  const OffsetPlot plot = quality_report(timing, kNow).plot;
  EXPECT_NEAR(plot.low_ms, c.low, 1e-6);
  EXPECT_NEAR(plot.high_ms, c.high, 1e-6);
  EXPECT_NEAR(plot.step_ms, c.step, 1e-9);
  EXPECT_EQ(plot.decimals, c.decimals);
  // Whole multiples of the step: zero, where the range holds it, exactly.
  ASSERT_EQ(plot.ticks_ms.size(), c.ticks.size());
  for (std::size_t i = 0; i < c.ticks.size(); ++i) {
    if (c.ticks[i] == 0) {
      EXPECT_EQ(plot.ticks_ms[i], 0.0);
    }
    EXPECT_NEAR(plot.ticks_ms[i], c.ticks[i], 1e-9) << i;
  }
  for (const double ms : c.offsets_ms) {
    EXPECT_LT(plot.low_ms, ms);
    EXPECT_GT(plot.high_ms, ms);
  }
  EXPECT_TRUE(plot.outliers.empty());
}

// The bulk is from the 1st to the 99th percentile (between the two nearest
// offsets in proportion), and a fifth of its width more on either side.
INSTANTIATE_TEST_SUITE_P(
    Quality, OffsetRange,
    ::testing::Values(
        RangeCase{"none", {}, -1, 1, 0.5, 1, {-1, -0.5, 0, 0.5, 1}},
        // 0.102 to 0.298, widened to 1 ms around its middle.
        RangeCase{"a quiet line is shown 1 ms wide", {0.1, 0.3, 0.2}, -0.3, 0.7, 0.2, 1, {-0.2, 0, 0.2, 0.4, 0.6}},
        RangeCase{"far from zero", {12.30, 12.35}, 11.825, 12.825, 0.2, 1, {12.0, 12.2, 12.4, 12.6, 12.8}},
        // -0.492 to 0.292 and 0.1568 more each way: steps of 0.2
        // from -0.6, which reach zero exactly.
        RangeCase{"zero among steps of a fifth", {-0.5, 0.3}, -0.6488, 0.4488, 0.2, 1, {-0.6, -0.4, -0.2, 0, 0.2, 0.4}},
        RangeCase{"tens of milliseconds", {-20, 30}, -29.3, 39.3, 20, 0, {-20, 0, 20}},
        RangeCase{"a second off", {-900, -1020}, -1042.32, -877.68, 50, 0, {-1000, -950, -900}}),
    testing::NameFromLegend());

// Through the timing itself: what the count calls rejected is what the plot
// marks; the first frame, which had none before it, and the one after a gap
// are counted apart and not marked.
TEST(QualityReport, CountsAndMarksTheSameRejectedFrames) {
  testing::HeadlessPanel h;
  h.clock.monotonic = kNow.monotonic;
  for (int n = 0; n < 8; ++n) {
    if (n == 5) continue;  // lost: the link hands frame 6 on as the first after a gap
    CompleteFrame frame;
    frame.arrival = {kT0 + n * kSecond + 2 * kMs, kNow.monotonic - (8 - n) * kSecond};
    frame.time = TimeOfDay{10, 0, n};
    frame.instant = kT0 + n * kSecond;
    frame.true_time = frame.instant;
    frame.follows_previous = n != 0 && n != 3 && n != 6;
    frame.after_gap = n == 0 || n == 6;
    record_frame(h.panel, frame);
  }
  const QualityReport report = quality_report(h.panel.timing, kNow);
  EXPECT_EQ(report.frames,
            "7 received, 1 of them rejected (not the second after the frame before), 2 the first after a start or a "
            "gap; 0 malformed, ignored");
  ASSERT_EQ(report.plot.rejected.size(), 1u);
  EXPECT_NEAR(report.plot.rejected[0].minutes, -5.0 / 60, 1e-12);
  EXPECT_EQ(report.plot.offsets.size(), 7u);
}

}  // namespace
}  // namespace tarvel
