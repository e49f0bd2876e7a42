#pragma once
// The main window as the handlers reach it. The handle exists before the
// window (the window is built from the panel that holds the handle) and is
// attached to it once it is built; until then it shows nothing.
#include <QPointer>
#include <QWidget>

#include "core/io/window.h"

namespace tarvel {

class QtWindowHandle : public WindowHandle {
 public:
  QtWindowHandle() = default;
  explicit QtWindowHandle(QWidget& window) : window_(&window) {}
  void attach(QWidget& window) { window_ = &window; }

  void set_visible(bool visible) override;
  bool is_visible() const override;
  // Neither minimised nor maximised, and shown.
  void show_normal() override;
  // Raised above other windows and given the keyboard focus.
  void take_focus() override;
  // 1440 divided by the logical dots per inch of the window's screen.
  double twips_per_pixel() const override;

 private:
  QPointer<QWidget> window_;
};

}  // namespace tarvel
