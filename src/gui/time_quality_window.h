#pragma once
// The "Time quality" window: how well the PC keeps to the master clock. It
// shows the report that the timing builds (the texts and the plot's points)
// and nothing of its own; while shown it reads the report again twice a
// second, while hidden not at all. The texts below the plot scroll in a
// band of their own, so that a long one never takes the plot's height. The
// plot is drawn by a module that the window loads when it is first made
// (plot/offset_chart.h).
#include <QTimer>
#include <QWidget>

class QLabel;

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
  // The plot, from its module; nullptr when the module cannot be loaded, and
  // a line says why in its place.
  QWidget* plot_ = nullptr;
};

}  // namespace tarvel
