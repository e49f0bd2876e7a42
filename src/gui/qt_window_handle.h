#pragma once
// The main window as the handlers reach it, and the time quality view. The
// handle exists before the window (the window is built from the panel that
// holds the handle) and is attached to it once it is built; until then it
// shows nothing. The time quality view is made when it is first shown, so
// that a start where nobody opens it does not pay for it.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/io/window.h"

namespace tarvel {

struct ControlPanel;
class TimeQualityWindow;

class QtWindowHandle : public WindowHandle {
 public:
  QtWindowHandle();
  explicit QtWindowHandle(QWidget& window);
  ~QtWindowHandle() override;
  void attach(QWidget& window) { window_ = &window; }
  // The panel whose timing the time quality view shows.
  void attach_time_quality(const ControlPanel& panel) { timing_panel_ = &panel; }

  // Hidden, or shown again where it stood when hidden.
  void set_visible(bool visible) override;
  bool is_visible() const override;
  // Neither minimised nor maximised, and shown.
  void show_normal() override;
  // Raised above other windows and given the keyboard focus.
  void take_focus() override;
  // 1440 divided by the logical dots per inch of the window's screen.
  double twips_per_pixel() const override;
  // Shown, not minimised, raised and given the focus.
  void show_time_quality() override;
  // The view, or nullptr while it was never shown.
  QWidget* time_quality() const;

  // Closes the main window as its close button does: the program ends, with
  // the unload.
  void close();

 private:
  QPointer<QWidget> window_;
  std::optional<QPoint> hidden_at_;
  const ControlPanel* timing_panel_ = nullptr;
  std::unique_ptr<TimeQualityWindow> time_quality_;
};

}  // namespace tarvel
