#include "gui/time_quality_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLibrary>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "core/control_panel.h"
#include "gui/binders.h"
#include "gui/main_window.h"
#include "gui/qt_alerts.h"
#include "plot/offset_chart.h"
#include "timing/quality_report.h"
#include "timing/statistics.h"

namespace tarvel {
// The build folder this program was made in (written there by the configure).
extern const char kPlotBuildDir[];
namespace {

// The plot's module: its two functions, or why they could not be had.
struct OffsetChart {
  QWidget* (*make)(QWidget*) = nullptr;
  void (*show)(QWidget*, const OffsetPlot*) = nullptr;
  QString missing;
};

// Where the module is: <prefix>/lib/tarvel beside an installed program's
// <prefix>/bin; the build folder for a program of that build folder (tarvel,
// the tests, the benchmarks).
QStringList module_folders() {
  const QString program = QCoreApplication::applicationDirPath();
  QStringList folders{QDir::cleanPath(program + QStringLiteral("/" TARVEL_PLOT_FROM_BINDIR))};
  const QString build = QFileInfo(QString::fromUtf8(kPlotBuildDir)).canonicalFilePath();
  if (!build.isEmpty() && (program == build || program.startsWith(build + QLatin1Char('/')))) folders.append(build);
  return folders;
}

// Loaded once, when the first time quality window is made, and kept.
const OffsetChart& offset_chart() {
  static const OffsetChart chart = [] {
    OffsetChart found;
    QStringList why;
    for (const QString& folder : module_folders()) {
      QLibrary module(folder + QLatin1Char('/') + QLatin1String(kOffsetChartModule));
      if (!module.load()) {
        why.append(module.errorString());
        continue;
      }
      found.make = reinterpret_cast<QWidget* (*)(QWidget*)>(module.resolve(kOffsetChartMake));
      found.show = reinterpret_cast<void (*)(QWidget*, const OffsetPlot*)>(module.resolve(kOffsetChartShow));
      if (found.make && found.show) return found;
      why.append(module.fileName() + QStringLiteral(" is not Tarvel's plot"));
    }
    found = OffsetChart{};
    found.missing =
        QStringLiteral("The plot cannot be shown (%1). Install Tarvel again.").arg(why.join(QStringLiteral("; ")));
    return found;
  }();
  return chart;
}

// The band of texts under the plot holds this many lines before it scrolls:
// one or two for each text, and room for a feed more.
constexpr int kTextLines = 10;

// The text in the label's own colour, or dimmed when it is no longer news.
void show_text(QLabel& label, const std::string& text, bool stale) {
  label.setText(message_text(text));
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText,
                   stale ? kStaleCaptionColour : QApplication::palette().color(QPalette::WindowText));
  label.setPalette(palette);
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

  QWidget* plot_place = nullptr;
  if (const OffsetChart& chart = offset_chart(); chart.make) {
    plot_ = chart.make(this);
    plot_place = plot_;
  } else {
    QLabel* missing = field("plot_missing");
    missing->setText(chart.missing);
    plot_place = missing;
  }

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
  layout->addWidget(plot_place, 1);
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

  if (plot_) offset_chart().show(plot_, &report.plot);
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
