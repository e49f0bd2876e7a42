#pragma once
// The main window as the handlers reach it, and the time quality view. The
// handle exists before the windows (they are built from the panel that holds
// the handle) and is attached to them once they are built; until then it
// shows nothing.
#include <QPointer>
#include <QWidget>

#include "core/io/window.h"

namespace tarvel {

class QtWindowHandle : public WindowHandle {
 public:
  QtWindowHandle() = default;
  explicit QtWindowHandle(QWidget& window) : window_(&window) {}
  void attach(QWidget& window) { window_ = &window; }
  void attach_time_quality(QWidget& view) { time_quality_ = &view; }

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

  // Closes the main window as its close button does: the program ends, with
  // the unload.
  void close();

 private:
  QPointer<QWidget> window_;
  QPointer<QWidget> time_quality_;
};

}  // namespace tarvel
