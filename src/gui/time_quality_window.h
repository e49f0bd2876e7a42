#pragma once
// The "Time quality" window: how well the PC keeps to the master clock. It
// shows the report that the timing builds (the texts and the plot's points)
// and nothing of its own; while shown it reads the report again twice a
// second, while hidden not at all. The plot keeps its height whatever the
// texts below it say: a long one is cut to its first lines, and shown whole
// in its tooltip.
#include <QTimer>
#include <QWidget>

class QChart;
class QLabel;
class QLineSeries;
class QScatterSeries;
class QCategoryAxis;

namespace tarvel {

struct ControlPanel;

class TimeQualityWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRefreshMs = 500;

  explicit TimeQualityWindow(const ControlPanel& panel, QWidget* parent = nullptr);

  // Shows the report as it stands now.
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QLabel* field(const char* name);

  const ControlPanel& panel_;
  QTimer refresh_timer_;
  QLabel* offset_;
  QLabel* median_;
  QLabel* statistics_;
  QLabel* frames_;
  QLabel* last_update_;
  QLabel* time_service_;
  QLabel* last_frame_;
  QChart* chart_;
  QLineSeries* offsets_;
  QScatterSeries* clock_updates_;
  QScatterSeries* rejected_;
  QScatterSeries* outliers_;
  QCategoryAxis* offset_axis_;
};

}  // namespace tarvel
