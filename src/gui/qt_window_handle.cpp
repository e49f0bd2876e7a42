#include "gui/qt_window_handle.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "gui/time_quality_window.h"
#include "panel/control_table.h"

namespace tarvel {

QtWindowHandle::QtWindowHandle() = default;
QtWindowHandle::QtWindowHandle(QWidget& window) : window_(&window) {}
QtWindowHandle::~QtWindowHandle() = default;

void QtWindowHandle::set_visible(bool visible) {
  if (!window_) return;
  if (!visible && window_->isVisible()) hidden_at_ = window_->geometry().topLeft();
  // A window manager places a window mapped again as it would a new one
  // (centred, or by the mouse) unless the window names its position: it
  // comes back where it stood, while a screen is still there. Asked of the
  // native window, since the widget sees no move to the place it holds.
  if (visible && !window_->isVisible() && hidden_at_ && window_->windowHandle() &&
      QGuiApplication::screenAt(*hidden_at_))
    window_->windowHandle()->setPosition(*hidden_at_);
  window_->setVisible(visible);
}

bool QtWindowHandle::is_visible() const { return window_ && window_->isVisible(); }

void QtWindowHandle::show_normal() {
  if (window_) window_->showNormal();
}

namespace {

void bring_to_front(QWidget& window) {
  window.raise();
  window.activateWindow();
  // Where no window manager moves the focus away while the window is hidden
  // (a bare X server), the display's focus never left the window, so no
  // focus change arrives to make it the active window again.
  if (QGuiApplication::focusWindow() == window.windowHandle() && QApplication::activeWindow() != &window)
    QApplication::setActiveWindow(&window);
}

}  // namespace

void QtWindowHandle::take_focus() {
  if (window_) bring_to_front(*window_);
}

void QtWindowHandle::show_time_quality() {
  if (!timing_panel_) return;
  if (!time_quality_) time_quality_ = std::make_unique<TimeQualityWindow>(*timing_panel_);
  // A view the user maximised stays so; a minimised one comes back.
  time_quality_->setWindowState(time_quality_->windowState() & ~Qt::WindowMinimized);
  time_quality_->show();
  bring_to_front(*time_quality_);
}

QWidget* QtWindowHandle::time_quality() const { return time_quality_.get(); }

void QtWindowHandle::close() {
  if (window_) window_->close();
}

double QtWindowHandle::twips_per_pixel() const {
  int dpi = 0;
  if (window_) dpi = window_->logicalDpiX();
  else if (const QScreen* screen = QGuiApplication::primaryScreen()) dpi = qRound(screen->logicalDotsPerInchX());
  return dpi > 0 ? 1440.0 / dpi : kTwipsPerPixelAt96Dpi;
}

}  // namespace tarvel
