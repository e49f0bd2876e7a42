/*
 * Builds a chart view with the offset line, three mark series and two axes, then refills it from
 * each OffsetPlot. The show side finds each series by the name the make side gave it, so a renamed
 * series must be renamed in both. Only a view made here may be passed to show, with a non-null
 * plot.
 */
#include "plot/offset_chart.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QLocale>
#include <QScatterSeries>
#include <QValueAxis>

#include "timing/quality_report.h"

namespace tarvel {
namespace {

const QColor kOffsetColour{31, 119, 180};
const QColor kClockSetColour{44, 160, 44};
const QColor kRejectedColour{214, 39, 40};
const QColor kOutlierColour{255, 127, 14};

// The x value is minutes, and the y value is the offset in ms.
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

// The axis's range and labels, changed only when they change.
void show_ticks(QCategoryAxis& axis, const OffsetPlot& plot) {
  QStringList labels;
  for (const double tick : plot.ticks_ms) labels.append(QLocale().toString(tick, 'f', plot.decimals));
  // Skipping an unchanged scale spares a rebuild of the axis on every refresh.
  if (labels == axis.categoriesLabels() && axis.min() == plot.low_ms && axis.max() == plot.high_ms) return;
  // Every old category goes first, or the new ticks would be added to the old ones.
  for (const QString& label : axis.categoriesLabels()) axis.remove(label);
  // The first category then runs from the plot's low edge up to the first tick.
  axis.setStartValue(plot.low_ms);
  for (std::size_t i = 0; i < plot.ticks_ms.size(); ++i)
    axis.append(labels[static_cast<qsizetype>(i)], plot.ticks_ms[i]);
  axis.setRange(plot.low_ms, plot.high_ms);
}

template <typename Series>
Series* series_named(QChart& chart, const QString& name) {
  // The cast is unchecked: the caller must ask for the type the named series was made as.
  for (QAbstractSeries* series : chart.series())
    if (series->name() == name) return static_cast<Series*>(series);
  return nullptr;
}

}  // namespace
}  // namespace tarvel

using namespace tarvel;

// The view takes the chart, and the chart takes the series and axes. The caller's parent owns the
// view.
QWidget* tarvel_offset_chart_make(QWidget* parent) {
  auto* offsets = new QLineSeries;
  offsets->setName(QStringLiteral("Offset"));
  offsets->setPen(QPen(kOffsetColour, 1.5));
  auto* clock_updates = marks(QStringLiteral("Clock set"), QScatterSeries::MarkerShapeTriangle, kClockSetColour);
  auto* rejected =
      marks(QStringLiteral("Rejected frame"), QScatterSeries::MarkerShapeRotatedRectangle, kRejectedColour);
  auto* outliers =
      marks(QStringLiteral("Beyond the scale, at its edge"), QScatterSeries::MarkerShapeCircle, kOutlierColour);
  // Smaller than the other marks (8 against 11).
  outliers->setMarkerSize(8);

  auto* chart = new QChart;
  // kPlotSpan is in nanoseconds. For example, 1.8e12 ns / 1e9 / 60 gives 30 minutes.
  chart->setTitle(QStringLiteral("Offset at each frame, last %1 minutes").arg(kPlotSpan / kNanosecondsPerSecond / 60));
  QFont title = chart->titleFont();
  title.setBold(true);
  title.setPointSizeF(title.pointSizeF() * 1.15);
  chart->setTitleFont(title);
  chart->setBackgroundRoundness(0);
  chart->setLocalizeNumbers(true);
  chart->legend()->setAlignment(Qt::AlignBottom);
  // The legend lists the series in the order they are added.
  for (QAbstractSeries* series :
       {static_cast<QAbstractSeries*>(offsets), static_cast<QAbstractSeries*>(outliers),
        static_cast<QAbstractSeries*>(clock_updates), static_cast<QAbstractSeries*>(rejected)})
    chart->addSeries(series);

  auto* time_axis = new QValueAxis;
  time_axis->setTitleText(QStringLiteral("Minutes before now"));
  // Nanoseconds to minutes, at 60e9 to the minute. The axis ends at 0, which is now.
  time_axis->setRange(-static_cast<double>(kPlotSpan) / 60e9, 0);
  time_axis->setTickCount(6);
  time_axis->setLabelFormat(QStringLiteral("%.0f"));
  // Labelled at the report's ticks (a value axis counts its ticks in steps
  // that miss zero by a hair, and labels it "-0.0").
  auto* offset_axis = new QCategoryAxis;
  offset_axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  // The sign as the offset has it: above zero the PC is behind.
  offset_axis->setTitleText(QStringLiteral(u"Master clock \u2212 PC (ms)"));
  chart->addAxis(time_axis, Qt::AlignBottom);
  chart->addAxis(offset_axis, Qt::AlignLeft);
  // The axes must already be in the chart before a series can attach to them.
  for (QAbstractSeries* series : chart->series()) {
    series->attachAxis(time_axis);
    series->attachAxis(offset_axis);
  }

  auto* view = new QChartView(chart, parent);
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumHeight(320);
  return view;
}

void tarvel_offset_chart_show(QWidget* view, const OffsetPlot* plot) {
  QChart& chart = *static_cast<QChartView*>(view)->chart();
  // replace swaps the whole point list in one step.
  series_named<QLineSeries>(chart, QStringLiteral("Offset"))->replace(to_points(plot->offsets));
  series_named<QScatterSeries>(chart, QStringLiteral("Clock set"))->replace(to_points(plot->clock_updates));
  series_named<QScatterSeries>(chart, QStringLiteral("Rejected frame"))->replace(to_points(plot->rejected));
  series_named<QScatterSeries>(chart, QStringLiteral("Beyond the scale, at its edge"))
      ->replace(to_points(plot->outliers));
  // The offset axis is the only vertical axis the chart was given.
  show_ticks(*static_cast<QCategoryAxis*>(chart.axes(Qt::Vertical).first()), *plot);
}
