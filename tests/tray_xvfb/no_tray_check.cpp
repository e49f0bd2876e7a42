// The window on a real X display (Xvfb) with a session bus but no
// notification area, as on a bare X server or some Wayland desktops: the
// tray reports none, and HIDE leaves the window open and says why, once.
#include <QPushButton>
#include <QTest>

#include "support/headless_panel.h"
#include "panel/tray.h"
#include "support/tray_steps.h"
#include "platform/main_window.h"
#include "platform/qt_tray.h"
#include "platform/qt_window_handle.h"

using namespace tarvel;
using namespace tarvel::testing;

class NoTrayCheck : public QObject {
  Q_OBJECT

 private slots:
  void hide_keeps_the_window_reachable() {
    UnopenedPort port;
    MemoryStore store;
    RecordingClock clock;
    RecordingAlerts alerts;
    RecordingNotifier notifier;
    QtWindowHandle window_handle;
    QtTray tray(window_handle, program_icon());
    ControlPanel panel(Services{port, store, clock, alerts, notifier, tray, window_handle});
    fill_lists(panel.controls);
    MainWindow window(panel.controls);
    window_handle.attach(window);
    panel.controls.Hide.on_click = [&panel] { Hide_Click(panel); };

    QVERIFY(!tray.available());
    add_tray_icon_as_the_load_does(panel);
    QVERIFY(!panel.tray_icon_shown);

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    panel.controls.Settime.set_text("123456");
    auto* hide = qobject_cast<QPushButton*>(window.control("Hide"));
    QTest::mouseClick(hide, Qt::LeftButton, {}, hide->rect().center());
    QTest::mouseClick(hide, Qt::LeftButton, {}, hide->rect().center());
    QVERIFY(window.isVisible());
    QCOMPARE(panel.controls.Settime.text(), "123456");
    QCOMPARE(alerts.boxes().size(), std::size_t{1});
    QVERIFY2(alerts.boxes().front().find("notification area") != std::string::npos, alerts.boxes().front().c_str());
    Form_Unload(panel);
  }
};

QTEST_MAIN(NoTrayCheck)
#include "no_tray_check.moc"
