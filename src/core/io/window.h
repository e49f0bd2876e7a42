#pragma once
// What the handlers do to the main window itself.
namespace tarvel {

class WindowHandle {
 public:
  virtual ~WindowHandle() = default;
  virtual void set_visible(bool visible) = 0;
  virtual bool is_visible() const = 0;
  virtual void show_normal() = 0;
  virtual void take_focus() = 0;
  // Twips per pixel of the screen the window is on (15 at 96 dots per inch).
  virtual double twips_per_pixel() const = 0;
  // Shows the time quality view, a window of its own, in front and with the
  // focus; the main window stays as it is.
  virtual void show_time_quality() = 0;
};

}  // namespace tarvel
