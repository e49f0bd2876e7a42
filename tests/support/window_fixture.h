#pragma once
// The real control panel window, and its time quality view, on a panel whose
// port and store are the headless doubles: these tests are about the
// windows. The tray is a recording double, as the offscreen platform has no
// notification area to show a real icon in, or the real tray where a test
// gives it one.
#include <QApplication>
#include <QTest>
#include <memory>
#include <string_view>

#include "gui/main_window.h"
#include "gui/qt_tray.h"
#include "gui/qt_window_handle.h"
#include "support/headless_panel.h"

namespace tarvel::testing {

template <>
inline QtTray make_tray<QtTray, QtWindowHandle>(QtWindowHandle& window) {
  return QtTray(window, program_icon());
}

template <typename Tray = RecordingTray>
struct WindowOn : PanelOnDoubles<UnopenedPort, Tray, QtWindowHandle> {
  std::unique_ptr<MainWindow> window;

  WindowOn() {
    fill_lists(this->panel.controls);
    window = std::make_unique<MainWindow>(this->panel.controls);
    this->window_handle.attach(*window);
    this->window_handle.attach_time_quality(this->panel);
  }

  // The time quality view, made when first shown (nullptr before).
  QWidget* time_quality() const { return this->window_handle.time_quality(); }
  bool time_quality_shown() const { return time_quality() && time_quality()->isVisible(); }

  // Shows the window and waits until it has the focus.
  bool show() {
    window->show();
    QApplication::setActiveWindow(window.get());
    return QTest::qWaitForWindowActive(window.get());
  }

  template <typename Widget>
  Widget* widget(std::string_view name) const {
    return qobject_cast<Widget*>(window->control(name));
  }
};

using WindowFixture = WindowOn<>;

}  // namespace tarvel::testing
