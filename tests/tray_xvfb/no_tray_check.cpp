// The window on a real X display (Xvfb) with a session bus but no
// notification area, as on a bare X server or some Wayland desktops: the
// tray reports none, and HIDE leaves the window open and says why, once.
#include <QPushButton>
#include <QTest>

#include "panel/tray.h"
#include "support/tray_steps.h"
#include "support/window_fixture.h"

using namespace tarvel;
using namespace tarvel::testing;

class NoTrayCheck : public QObject {
  Q_OBJECT

 private slots:
  void hide_keeps_the_window_reachable() {
    WindowOn<QtTray> w;
    ControlPanel& panel = w.panel;
    QtTray& tray = w.tray;
    MainWindow& window = *w.window;
    panel.controls.Hide.on_click = [&panel] { Hide_Click(panel); };

    QVERIFY(!tray.available());
    add_tray_icon_as_the_load_does(panel);
    QVERIFY(!tray.shown());

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    panel.controls.Settime.set_text("123456");
    auto* hide = qobject_cast<QPushButton*>(window.control("Hide"));
    QTest::mouseClick(hide, Qt::LeftButton, {}, hide->rect().center());
    QTest::mouseClick(hide, Qt::LeftButton, {}, hide->rect().center());
    QVERIFY(window.isVisible());
    QCOMPARE(panel.controls.Settime.text(), "123456");
    QCOMPARE(w.alerts.boxes().size(), std::size_t{1});
    QVERIFY2(w.alerts.boxes().front().find("notification area") != std::string::npos, w.alerts.boxes().front().c_str());
    Form_Unload(panel);
  }
};

QTEST_MAIN(NoTrayCheck)
#include "no_tray_check.moc"
