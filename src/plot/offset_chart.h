#pragma once
// The time quality window's plot of the offset at each frame, drawn with Qt
// Charts. Qt Charts and the OpenGL libraries it needs would be loaded,
// relocated and kept in memory at every start, for a window that is seldom
// opened: the plot is a module of its own (tarvel-offset-chart.so), which
// the window loads when it first opens, through these two functions.
class QWidget;

namespace tarvel {
struct OffsetPlot;
}

extern "C" {

// A chart view of the offsets, a child of `parent`, with its four series
// ("Offset", "Beyond the scale, at its edge", "Clock set", "Rejected frame")
// and its axes.
QWidget* tarvel_offset_chart_make(QWidget* parent);
// Puts the plot's points and the offset axis's range and labels on the view
// that tarvel_offset_chart_make gave.
void tarvel_offset_chart_show(QWidget* view, const tarvel::OffsetPlot* plot);
}

namespace tarvel {

// The module's file name, and the names of its two functions.
inline constexpr const char* kOffsetChartModule = "tarvel-offset-chart";
inline constexpr const char* kOffsetChartMake = "tarvel_offset_chart_make";
inline constexpr const char* kOffsetChartShow = "tarvel_offset_chart_show";

}  // namespace tarvel
