// The time quality view on the offscreen platform: frames with known offsets
// go through the timing, and the view shows the report's texts and plots
// exactly the offsets the timing computed over the last ten minutes, with
// the clock updates and the rejected frames marked. A double-click on the
// date and time display opens it. A screenshot is kept as an artifact
// (TARVEL_ARTIFACT_DIR, else the working folder): time_quality.png.
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QLabel>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTest>
#include <QTimer>
#include <QValueAxis>
#include <cmath>

#include "core/io/time_service.h"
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
// Twelve minutes of frames, one a second.
constexpr int kFrames = 720;
constexpr Nanoseconds kNowAfterLast = 300'000'000;

class SilentFeed : public TimeServiceFeed {
 public:
  void send(const TimeSample&) override {}
  std::string describe() const override { return "chrony socket /run/chrony.tarvel.sock"; }
};

// The PC drifts behind by 5 us a second, with some jitter, and its clock is
// set every 150 frames; frame 500 was garbled on the line (10 s off), so it
// and the frame after it do not follow the frame before, nor does the first.
double offset_ms_of(int k) {
  if (k == 500) return 10'000.0;
  return -0.3 + 0.005 * (k % 150) + 0.04 * std::sin(1.3 * k);
}

CompleteFrame frame_number(int k) {
  CompleteFrame frame;
  frame.instant = kT0 + k * kSecond;
  frame.true_time = frame.instant;
  frame.arrival = {*frame.instant - std::llround(offset_ms_of(k) * 1e6), kM0 + k * kSecond};
  frame.time = TimeOfDay{10, k / 60, k % 60};
  frame.date = CalendarDate{2026, 12, 16};
  frame.follows_previous = k != 0 && k != 500 && k != 501;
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
    for (int k = 0; k < kFrames; ++k) record_frame(panel, frame_number(k));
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
    QCOMPARE(w.text_of("statistics"), QString::fromStdString(report.statistics));
    QCOMPARE(w.text_of("frames"),
             QStringLiteral("720 received, 3 of them rejected (not the second after the frame before); 0 malformed, "
                            "ignored"));
    QCOMPARE(w.text_of("last_update"), QString::fromStdString(report.last_update));
    QCOMPARE(w.text_of("time_service"),
             QStringLiteral("chrony socket /run/chrony.tarvel.sock: 717 samples sent, no failure"));
    QCOMPARE(w.text_of("last_frame"), QStringLiteral("0.3 s ago"));
  }

  void plots_the_offsets_the_timing_computed() {
    QualityWindow w;
    w.window_handle.show_time_quality();
    QVERIFY(QTest::qWaitForWindowExposed(w.time_quality()));
    auto* offsets = w.series<QLineSeries>(QStringLiteral("Offset"));
    auto* clock_set = w.series<QScatterSeries>(QStringLiteral("Clock set"));
    auto* rejected = w.series<QScatterSeries>(QStringLiteral("Rejected frame"));
    QVERIFY(offsets && clock_set && rejected);

    // Every frame of the last ten minutes, in order, at the offset computed.
    const QList<QPointF> kept = w.kept_points([](const FrameRecord&) { return true; });
    QCOMPARE(kept.size(), 600);
    QCOMPARE(offsets_of(offsets->points()), offsets_of(kept));
    QVERIFY(same_minutes(offsets->points(), kept));
    QVERIFY(offsets->points().first().x() >= -10.0);

    // The clock was set from frames 149, 299, 449 and 599; the ten minutes
    // begin after frame 119.
    const QList<QPointF> updates = w.kept_points([](const FrameRecord& r) { return r.clock_set; });
    QCOMPARE(updates.size(), 4);
    QCOMPARE(offsets_of(clock_set->points()), offsets_of(updates));
    QVERIFY(same_minutes(clock_set->points(), updates));

    // The garbled frame is 10 s off: its mark sits at the top of the range,
    // which follows the frames taken; the frame after it is marked where it
    // is. The first frame is older than ten minutes.
    const QList<QPointF> refused = w.kept_points([](const FrameRecord& r) { return !r.follows_previous; });
    QCOMPARE(refused.size(), 2);
    QVERIFY(same_minutes(rejected->points(), refused));
    QValueAxis* axis = w.offset_axis();
    QVERIFY(axis);
    QCOMPARE(rejected->points()[0].y(), axis->max());
    QCOMPARE(rejected->points()[1].y(), refused[1].y());
    QVERIFY2(axis->max() < 1.0 && axis->min() > -1.0, "the range does not follow the frames taken");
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

  // A picture for the eye: the window as a user sees it.
  void screenshot() {
    QualityWindow w;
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
