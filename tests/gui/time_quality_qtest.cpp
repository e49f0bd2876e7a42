// The time quality view on the offscreen platform: frames with known offsets
// go through the timing, and the view shows the report's texts and plots
// the offsets the timing computed over the last ten minutes, on a scale that
// follows their bulk, with the clock updates, the rejected frames and the
// frames beyond the scale marked. A double-click on the date and time
// display opens it. A screenshot is kept as an artifact (TARVEL_ARTIFACT_DIR,
// else the working folder): time_quality.png.
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QLabel>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTest>
#include <QTimer>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "core/io/time_service.h"
#include "gui/binders.h"
#include "panel/time_display.h"
#include "support/window_fixture.h"
#include "timing/frame_timing.h"
#include "timing/quality_report.h"
#include "timing/statistics.h"

using namespace tarvel;
using tarvel::testing::WindowFixture;

namespace {

constexpr Nanoseconds kSecond = kNanosecondsPerSecond;
// 2026-12-16 10:00:00 UTC, and the monotonic clock at the first frame.
constexpr Nanoseconds kT0 = 1797415200 * kSecond;
constexpr Nanoseconds kM0 = 1000 * kSecond;
// Twelve minutes of frames, one a second, but for a gap of ten.
constexpr int kFrames = 720;
constexpr int kGapFrom = 330;
constexpr int kGapTo = 339;
constexpr Nanoseconds kNowAfterLast = 300'000'000;

class SilentFeed : public TimeServiceFeed {
 public:
  void send(const TimeSample&) override {}
  std::string describe() const override { return "chrony socket /run/chrony.tarvel.sock"; }
};

// The PC drifts behind by 5 us a second, with some jitter, and its clock is
// set every 150 frames. The PC is busy: every 37th frame is read 2 to 6 ms
// late. Frame 500 was garbled on the line (10 s off), so it and the frame
// after it do not follow the frame before. The line was unplugged for the
// frames kGapFrom to kGapTo: the frame after that, like the first, has no
// frame before it.
double offset_ms_of(int k) {
  if (k == 500) return 10'000.0;
  const double late = k % 37 == 5 ? 2.0 + k % 5 : 0.0;
  return -0.3 + 0.005 * (k % 150) + 0.04 * std::sin(1.3 * k) - late;
}

CompleteFrame frame_number(int k) {
  CompleteFrame frame;
  frame.instant = kT0 + k * kSecond;
  frame.true_time = frame.instant;
  frame.arrival = {*frame.instant - std::llround(offset_ms_of(k) * 1e6), kM0 + k * kSecond};
  frame.time = TimeOfDay{10, k / 60, k % 60};
  frame.date = CalendarDate{2026, 12, 16};
  frame.follows_previous = k != 0 && k != 500 && k != 501 && k != kGapTo + 1;
  frame.after_gap = k == 0 || k == kGapTo + 1;
  frame.clock_set = k % 150 == 149;
  return frame;
}

struct QualityWindow : WindowFixture {
  SilentFeed feed;

  QualityWindow() {
    clock.monotonic = kM0 + (kFrames - 1) * kSecond + kNowAfterLast;
    clock.realtime = kT0 + (kFrames - 1) * kSecond + kNowAfterLast;
    FeedState state;
    state.feed = &feed;
    panel.timing.feeds.push_back(state);
    panel.timing.last_frame = kM0;  // listening since the first frame
    for (int k = 0; k < kFrames; ++k)
      if (k < kGapFrom || k > kGapTo) record_frame(panel, frame_number(k));
    panel.timing.last_update = ClockUpdateRecord{kT0 + 599 * kSecond, "set, a step of +0.447 ms"};
  }

  QString text_of(const char* field) const { return time_quality()->findChild<QLabel*>(field)->text(); }

  template <typename Series>
  Series* series(const QString& name) const {
    for (QAbstractSeries* s : time_quality()->findChild<QChartView*>()->chart()->series())
      if (s->name() == name) return qobject_cast<Series*>(s);
    return nullptr;
  }

  QValueAxis* offset_axis() const {
    const auto axes = time_quality()->findChild<QChartView*>()->chart()->axes(Qt::Vertical);
    return axes.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(axes.first());
  }

  // The frames the timing kept that arrived in the last ten minutes: each
  // as (minutes before now, offset in ms), as the timing computed it.
  QList<QPointF> kept_points(bool (*which)(const FrameRecord&)) const {
    QList<QPointF> points;
    for (const FrameRecord& record : panel.timing.frames) {
      const Nanoseconds before = *clock.monotonic - record.arrival.monotonic;
      if (before > kPlotSpan || !record.offset || !which(record)) continue;
      points.append(QPointF(-static_cast<double>(before) / 60e9, static_cast<double>(*record.offset) / 1e6));
    }
    return points;
  }
};

bool same_minutes(const QList<QPointF>& shown, const QList<QPointF>& kept) {
  if (shown.size() != kept.size()) return false;
  for (qsizetype i = 0; i < shown.size(); ++i)
    if (std::abs(shown[i].x() - kept[i].x()) > 1e-9) return false;
  return true;
}

QList<double> offsets_of(const QList<QPointF>& points) {
  QList<double> out;
  for (const QPointF& point : points) out.append(point.y());
  return out;
}

}  // namespace

class TimeQualityTest : public QObject {
  Q_OBJECT

 private slots:
  void shows_the_reports_texts() {
    QualityWindow w;
    w.window_handle.show_time_quality();
    QVERIFY(QTest::qWaitForWindowExposed(w.time_quality()));
    QCOMPARE(w.time_quality()->windowTitle(), QStringLiteral("Time quality"));
    const QualityReport report = quality_report(w.panel.timing, {*w.clock.realtime, *w.clock.monotonic});
    QCOMPARE(w.text_of("offset"), QString::fromStdString(offset_in_words(*w.panel.timing.frames.back().offset)));
    QCOMPARE(w.text_of("median"), QString::fromStdString(report.median));
    QVERIFY2(w.text_of("median").startsWith(QStringLiteral("median of the last 60: PC ")),
             qPrintable(w.text_of("median")));
    QCOMPARE(w.text_of("statistics"), QString::fromStdString(report.statistics));
    QCOMPARE(w.text_of("frames"),
             QStringLiteral("710 received, 2 of them rejected (not the second after the frame before), 2 the first "
                            "after a start or a gap; 0 malformed, ignored"));
    QCOMPARE(w.text_of("last_update"), QString::fromStdString(report.last_update));
    QCOMPARE(w.text_of("time_service"),
             QStringLiteral("chrony socket /run/chrony.tarvel.sock: 706 samples sent, no failure"));
    QCOMPARE(w.text_of("last_frame"), QStringLiteral("0.3 s ago"));
  }

  // The headline is dimmed with the date and time when no frame comes, and
  // lit again by the next frame.
  void the_headline_greys_when_no_frame_comes() {
    QualityWindow w;
    w.window_handle.show_time_quality();
    QVERIFY(QTest::qWaitForWindowExposed(w.time_quality()));
    auto colour = [&](const char* name) {
      return w.time_quality()->findChild<QLabel*>(name)->palette().color(QPalette::WindowText);
    };
    const QColor live = colour("offset");
    QVERIFY(live != kStaleCaptionColour);
    w.clock.monotonic = *w.clock.monotonic + kStaleAfter;
    QTRY_COMPARE(colour("offset"), kStaleCaptionColour);
    QCOMPARE(colour("median"), kStaleCaptionColour);
    CompleteFrame next = frame_number(kFrames);
    next.arrival.monotonic = *w.clock.monotonic;
    record_frame(w.panel, next);
    QTRY_COMPARE(colour("offset"), live);
    QCOMPARE(colour("median"), live);
  }

  void plots_the_bulk_of_the_offsets_and_marks_what_lies_beyond() {
    QualityWindow w;
    w.window_handle.show_time_quality();
    QVERIFY(QTest::qWaitForWindowExposed(w.time_quality()));
    auto* offsets = w.series<QLineSeries>(QStringLiteral("Offset"));
    auto* clock_set = w.series<QScatterSeries>(QStringLiteral("Clock set"));
    auto* rejected = w.series<QScatterSeries>(QStringLiteral("Rejected frame"));
    auto* beyond = w.series<QScatterSeries>(QStringLiteral("Beyond the scale, at its edge"));
    QVERIFY(offsets && clock_set && rejected && beyond);
    QValueAxis* axis = w.offset_axis();
    QVERIFY(axis);

    // The scale follows the bulk, -0.35 to +0.5 ms: the frames read late
    // (2 to 6 ms) and the garbled one (10 s) do not flatten it.
    QVERIFY2(axis->min() >= -1.0 && axis->max() <= 1.0,
             qPrintable(QStringLiteral("%1 to %2").arg(axis->min()).arg(axis->max())));
    QVERIFY(axis->min() < -0.35 && axis->max() > 0.5);

    // Every frame of the last ten minutes, in order, at the offset computed
    // or at the edge it lies beyond; those beyond are marked there too.
    const QList<QPointF> kept = w.kept_points([](const FrameRecord&) { return true; });
    QCOMPARE(kept.size(), 590);
    QVERIFY(same_minutes(offsets->points(), kept));
    QList<double> at_edges;
    QList<QPointF> lying_beyond;
    for (const QPointF& point : kept) {
      at_edges.append(std::clamp(point.y(), axis->min(), axis->max()));
      if (point.y() < axis->min() || point.y() > axis->max()) lying_beyond.append(QPointF(point.x(), at_edges.last()));
    }
    QCOMPARE(offsets_of(offsets->points()), at_edges);
    QVERIFY(same_minutes(beyond->points(), lying_beyond));
    QCOMPARE(offsets_of(beyond->points()), offsets_of(lying_beyond));
    // They are the late frames of the span (k % 37 == 5 from frame 120 on,
    // but for frame 338, lost in the gap) and the garbled one.
    QCOMPARE(lying_beyond.size(), 15 + 1);

    // The clock was set from frames 149, 299, 449 (read late) and 599; the
    // ten minutes begin after frame 119.
    const QList<QPointF> updates = w.kept_points([](const FrameRecord& r) { return r.clock_set; });
    QCOMPARE(updates.size(), 4);
    QList<double> updates_at_edges;
    for (const QPointF& point : updates) updates_at_edges.append(std::clamp(point.y(), axis->min(), axis->max()));
    QCOMPARE(offsets_of(clock_set->points()), updates_at_edges);
    QVERIFY(same_minutes(clock_set->points(), updates));

    // Frames 500 and 501 are rejected; the garbled one's mark sits at the
    // top edge. Frame 340, the first after the gap, is not rejected.
    const QList<QPointF> refused =
        w.kept_points([](const FrameRecord& r) { return !r.follows_previous && !r.after_gap; });
    QCOMPARE(refused.size(), 2);
    QVERIFY(same_minutes(rejected->points(), refused));
    QCOMPARE(rejected->points()[0].y(), axis->max());
    QCOMPARE(rejected->points()[1].y(), refused[1].y());
  }

  // A long text (a feed's failure, why no frame comes) scrolls in the band
  // under the plot, which keeps its height.
  void a_long_text_leaves_the_plot_its_height() {
    QualityWindow w;
    w.window_handle.show_time_quality();
    QVERIFY(QTest::qWaitForWindowExposed(w.time_quality()));
    auto* view = w.time_quality()->findChild<QChartView*>();
    const int height = view->height();
    QVERIFY(height >= 320);
    std::string long_text;
    for (int i = 0; i < 12; ++i) long_text += "chronyd is not running, or its chrony.conf lacks the line for it. ";
    w.panel.timing.feeds.front().failing = long_text;
    w.panel.timing.link_problem = long_text;
    QTRY_VERIFY(w.text_of("time_service").contains(QStringLiteral("failing now")));
    QTest::qWait(50);  // the layout settles
    QCOMPARE(view->height(), height);
  }

  void refreshes_while_shown_and_not_while_hidden() {
    QualityWindow w;
    QVERIFY(!w.time_quality());  // made when first shown
    w.window_handle.show_time_quality();
    auto* refresh = w.time_quality()->findChild<QTimer*>(QStringLiteral("refresh"));
    QVERIFY(refresh);
    QVERIFY(refresh->isActive());
    QVERIFY(refresh->interval() <= 500);
    w.clock.monotonic = *w.clock.monotonic + 42 * kSecond;
    QTRY_COMPARE(w.text_of("last_frame"), QStringLiteral("42 s ago"));
    w.time_quality()->hide();
    QVERIFY(!refresh->isActive());
  }

  void double_click_on_the_time_display_opens_it() {
    QualityWindow w;
    w.panel.controls.Timedis.on_double_click = [&w] { Timedis_DblClick(w.panel); };
    QVERIFY(w.show());
    QVERIFY(!w.time_quality_shown());
    QWidget* timedis = w.window->control("Timedis");
    QTest::mouseClick(timedis, Qt::LeftButton);
    QVERIFY(!w.time_quality_shown());  // one click does nothing
    QTest::mouseDClick(timedis, Qt::LeftButton);
    QVERIFY(w.time_quality_shown());
    QVERIFY(w.window->isVisible());
  }

  // A picture for the eye: the window as a user sees it, here with a feed
  // that failed a while ago.
  void screenshot() {
    QualityWindow w;
    w.panel.timing.feeds.front().last_failure =
        "chrony socket /run/chrony.tarvel.sock does not exist: chronyd is not running, or its chrony.conf lacks the "
        "line refclock SOCK /run/chrony.tarvel.sock. Add the line, then restart chronyd (systemctl restart chrony).";
    w.window_handle.show_time_quality();
    QVERIFY(QTest::qWaitForWindowExposed(w.time_quality()));
    const QImage shot = w.time_quality()->grab().toImage();
    QVERIFY(!shot.isNull());
    const QString folder = qEnvironmentVariable("TARVEL_ARTIFACT_DIR", QStringLiteral("."));
    QDir().mkpath(folder);
    QVERIFY(shot.save(folder + QStringLiteral("/time_quality.png")));
  }
};

QTEST_MAIN(TimeQualityTest)
#include "time_quality_qtest.moc"
