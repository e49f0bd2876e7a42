/*
 * Every method does nothing, or answers false, while no window is attached. A QPointer turns null
 * once its widget is destroyed, so a destroyed window counts as unattached.
 */
#include "platform/qt_window_handle.h"

#include <QGuiApplication>
#include <QScreen>

namespace tarvel {

void QtWindowHandle::set_visible(bool visible) {
  if (window_) window_->setVisible(visible);
}

bool QtWindowHandle::is_visible() const { return window_ && window_->isVisible(); }

void QtWindowHandle::show_normal() {
  if (window_) window_->showNormal();
}

void QtWindowHandle::take_focus() {
  if (!window_) return;
  window_->raise();
  window_->activateWindow();
}

double QtWindowHandle::twips_per_pixel() const {
  int dpi = 0;
  if (window_) dpi = window_->logicalDpiX();
  else if (const QScreen* screen = QGuiApplication::primaryScreen()) dpi = qRound(screen->logicalDotsPerInchX());
  // 1440 twips to the inch: 96 dpi gives 15, which is also the answer when no dpi is known.
  return dpi > 0 ? 1440.0 / dpi : 15.0;
}

}  // namespace tarvel
