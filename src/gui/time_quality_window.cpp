#include "gui/time_quality_window.h"

#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFormLayout>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QScatterSeries>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

#include "core/control_panel.h"
#include "gui/binders.h"
#include "gui/main_window.h"
#include "gui/qt_alerts.h"
#include "timing/quality_report.h"
#include "timing/statistics.h"

namespace tarvel {
namespace {

const QColor kOffsetColour{31, 119, 180};
const QColor kClockSetColour{44, 160, 44};
const QColor kRejectedColour{214, 39, 40};
const QColor kOutlierColour{255, 127, 14};
// The band of texts under the plot holds this many lines before it scrolls:
// one or two for each text, and room for a feed more.
constexpr int kTextLines = 10;

QList<QPointF> to_points(const std::vector<PlotPoint>& points) {
  QList<QPointF> out;
  out.reserve(static_cast<qsizetype>(points.size()));
  for (const PlotPoint& point : points) out.append(QPointF(point.minutes, point.offset_ms));
  return out;
}

QScatterSeries* marks(const QString& name, QScatterSeries::MarkerShape shape, const QColor& colour) {
  auto* series = new QScatterSeries;
  series->setName(name);
  series->setMarkerShape(shape);
  series->setMarkerSize(11);
  series->setColor(colour);
  series->setBorderColor(colour.darker(140));
  return series;
}

// The text in the label's own colour, or dimmed when it is no longer news.
void show_text(QLabel& label, const std::string& text, bool stale) {
  label.setText(message_text(text));
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText,
                   stale ? kStaleCaptionColour : QApplication::palette().color(QPalette::WindowText));
  label.setPalette(palette);
}

// The axis's range and labels, changed only when they change.
void show_ticks(QCategoryAxis& axis, const OffsetPlot& plot) {
  QStringList labels;
  for (const double tick : plot.ticks_ms) labels.append(QLocale().toString(tick, 'f', plot.decimals));
  if (labels == axis.categoriesLabels() && axis.min() == plot.low_ms && axis.max() == plot.high_ms) return;
  for (const QString& label : axis.categoriesLabels()) axis.remove(label);
  axis.setStartValue(plot.low_ms);
  for (std::size_t i = 0; i < plot.ticks_ms.size(); ++i)
    axis.append(labels[static_cast<qsizetype>(i)], plot.ticks_ms[i]);
  axis.setRange(plot.low_ms, plot.high_ms);
}

}  // namespace

TimeQualityWindow::TimeQualityWindow(const ControlPanel& panel, QWidget* parent)
    : QWidget(parent, Qt::Window), panel_(panel), refresh_timer_(this) {
  setObjectName(QStringLiteral("TimeQuality"));
  setWindowTitle(QStringLiteral("Time quality"));
  setWindowIcon(program_icon());
  // Closing the view never ends the program; the main window does.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(720, 640);

  // The latest offset, and beside it the median of the latest frames.
  offset_ = field("offset");
  median_ = field("median");
  QFont headline = offset_->font();
  headline.setPointSizeF(headline.pointSizeF() * 1.4);
  headline.setBold(true);
  offset_->setFont(headline);
  headline.setBold(false);
  headline.setPointSizeF(headline.pointSizeF() / 1.4 * 1.1);
  median_->setFont(headline);
  median_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  median_->setWordWrap(false);

  offsets_ = new QLineSeries;
  offsets_->setName(QStringLiteral("Offset"));
  offsets_->setPen(QPen(kOffsetColour, 1.5));
  clock_updates_ = marks(QStringLiteral("Clock set"), QScatterSeries::MarkerShapeTriangle, kClockSetColour);
  rejected_ = marks(QStringLiteral("Rejected frame"), QScatterSeries::MarkerShapeRotatedRectangle, kRejectedColour);
  outliers_ = marks(QStringLiteral("Beyond the scale, at its edge"), QScatterSeries::MarkerShapeCircle, kOutlierColour);
  outliers_->setMarkerSize(8);

  chart_ = new QChart;
  chart_->setTitle(QStringLiteral("Offset at each frame, last %1 minutes").arg(kPlotSpan / kNanosecondsPerSecond / 60));
  QFont title = chart_->titleFont();
  title.setBold(true);
  title.setPointSizeF(title.pointSizeF() * 1.15);
  chart_->setTitleFont(title);
  chart_->setBackgroundRoundness(0);
  chart_->setLocalizeNumbers(true);
  chart_->legend()->setAlignment(Qt::AlignBottom);
  for (QAbstractSeries* series :
       {static_cast<QAbstractSeries*>(offsets_), static_cast<QAbstractSeries*>(outliers_),
        static_cast<QAbstractSeries*>(clock_updates_), static_cast<QAbstractSeries*>(rejected_)})
    chart_->addSeries(series);

  auto* time_axis = new QValueAxis;
  time_axis->setTitleText(QStringLiteral("Minutes before now"));
  time_axis->setRange(-static_cast<double>(kPlotSpan) / 60e9, 0);
  time_axis->setTickCount(6);
  time_axis->setLabelFormat(QStringLiteral("%.0f"));
  // Labelled at the report's ticks (a value axis counts its ticks in steps
  // that miss zero by a hair, and labels it "-0.0").
  offset_axis_ = new QCategoryAxis;
  offset_axis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  // The sign as the offset has it: above zero the PC is behind.
  offset_axis_->setTitleText(QStringLiteral(u"Master clock \u2212 PC (ms)"));
  chart_->addAxis(time_axis, Qt::AlignBottom);
  chart_->addAxis(offset_axis_, Qt::AlignLeft);
  for (QAbstractSeries* series : chart_->series()) {
    series->attachAxis(time_axis);
    series->attachAxis(offset_axis_);
  }

  auto* view = new QChartView(chart_);
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumHeight(320);

  // The texts scroll in a band of fixed height, so that a long one (a
  // feed's failure, why no frame comes) never takes the plot's height.
  auto* texts = new QWidget;
  auto* fields = new QFormLayout(texts);
  fields->setContentsMargins(0, 0, 0, 0);
  fields->setLabelAlignment(Qt::AlignRight);
  fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  statistics_ = field("statistics");
  frames_ = field("frames");
  last_update_ = field("last_update");
  time_service_ = field("time_service");
  last_frame_ = field("last_frame");
  fields->addRow(QStringLiteral("Last %1 frames:").arg(kStatisticsFrames), statistics_);
  fields->addRow(QStringLiteral("Frames:"), frames_);
  fields->addRow(QStringLiteral("Last clock update:"), last_update_);
  fields->addRow(QStringLiteral("Time service:"), time_service_);
  fields->addRow(QStringLiteral("Last frame:"), last_frame_);

  auto* headline_row = new QHBoxLayout;
  headline_row->addWidget(offset_, 1);
  headline_row->addWidget(median_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(headline_row);
  layout->addWidget(view, 1);
  auto* band = new QScrollArea;
  band->setObjectName(QStringLiteral("texts"));
  band->setFrameShape(QFrame::NoFrame);
  band->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  band->setWidgetResizable(true);
  band->setWidget(texts);
  band->viewport()->setAutoFillBackground(false);
  texts->setAutoFillBackground(false);
  band->setFixedHeight(kTextLines * fontMetrics().lineSpacing() + 4 * std::max(fields->verticalSpacing(), 6));
  layout->addWidget(band);

  refresh_timer_.setObjectName(QStringLiteral("refresh"));
  refresh_timer_.setInterval(kRefreshMs);
  connect(&refresh_timer_, &QTimer::timeout, this, &TimeQualityWindow::refresh);
}

QLabel* TimeQualityWindow::field(const char* name) {
  auto* label = new QLabel(this);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

void TimeQualityWindow::refresh() {
  const QualityReport report = quality_report(panel_.timing, {panel_.io.clock.now(), panel_.io.clock.monotonic_now()});
  show_text(*offset_, report.offset, report.stale);
  show_text(*median_, report.median, report.stale);
  statistics_->setText(message_text(report.statistics));
  frames_->setText(message_text(report.frames));
  last_update_->setText(message_text(report.last_update));
  QStringList feeds;
  for (const std::string& line : report.time_service) feeds.append(message_text(line));
  time_service_->setText(feeds.join(QLatin1Char('\n')));
  last_frame_->setText(message_text(report.last_frame));

  const OffsetPlot& plot = report.plot;
  offsets_->replace(to_points(plot.offsets));
  clock_updates_->replace(to_points(plot.clock_updates));
  rejected_->replace(to_points(plot.rejected));
  outliers_->replace(to_points(plot.outliers));
  show_ticks(*offset_axis_, plot);
}

void TimeQualityWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
  refresh_timer_.start();
}

void TimeQualityWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  refresh_timer_.stop();
}

}  // namespace tarvel
