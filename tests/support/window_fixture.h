#pragma once
// The real control panel window on a panel whose port, store and tray are
// the headless doubles: these tests are about the window, and the offscreen
// platform has no notification area to show a real tray icon in.
#include <QApplication>
#include <QTest>
#include <memory>
#include <string_view>

#include "support/headless_panel.h"
#include "platform/main_window.h"
#include "platform/qt_window_handle.h"

namespace tarvel::testing {

struct WindowFixture {
  UnopenedPort port;
  MemoryStore store;
  RecordingClock clock;
  RecordingAlerts alerts;
  RecordingNotifier notifier;
  RecordingTray tray;
  QtWindowHandle window_handle;
  ControlPanel panel{Services{port, store, clock, alerts, notifier, tray, window_handle}};
  std::unique_ptr<MainWindow> window;

  WindowFixture() {
    fill_lists(panel.controls);
    window = std::make_unique<MainWindow>(panel.controls);
    window_handle.attach(*window);
  }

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

}  // namespace tarvel::testing
