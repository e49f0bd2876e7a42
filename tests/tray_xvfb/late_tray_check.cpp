// A panel that comes up after the program, as at login when Tarvel starts
// before the desktop's panel: on a real X display (Xvfb) with a private
// session bus, the notification area is started only after the load.
//   - before it is there, HIDE keeps the window and says why, once;
//   - once it is there, the icon docks there;
//   - HIDE then hides; unload removes the icon.
// Run by run_tray_session.sh with no notification area ("-"). The panel to
// start later is named by TARVEL_LATE_PANEL, of the kind TARVEL_LATE_PANEL_KIND:
//   status-notifier  our status notifier watcher (D-Bus), which also clicks
//                    the icon to bring the window back;
//   xembed           our X11 system tray, which reports the icon's docking.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "panel/tray.h"
#include "support/tray_steps.h"
#include "support/window_fixture.h"
#include "tray_xvfb/watcher_calls.h"

using namespace tarvel;
using namespace tarvel::testing;
using namespace std::chrono_literals;

class LateTrayCheck : public QObject {
  Q_OBJECT

 private slots:
  void the_icon_docks_when_the_panel_comes_and_hide_then_hides() {
    const QString panel_program = qEnvironmentVariable("TARVEL_LATE_PANEL");
    const QString kind = qEnvironmentVariable("TARVEL_LATE_PANEL_KIND");
    QVERIFY2(!panel_program.isEmpty(), "TARVEL_LATE_PANEL names no panel program");
    QVERIFY2(kind == "status-notifier" || kind == "xembed", "TARVEL_LATE_PANEL_KIND is status-notifier or xembed");
    const bool status_notifier = kind == "status-notifier";
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no session bus");
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcher));

    WindowOn<QtTray> w;
    ControlPanel& panel = w.panel;
    QtTray& tray = w.tray;
    MainWindow& window = *w.window;
    panel.controls.Hide.on_click = [&panel] { Hide_Click(panel); };
    tray.on_mouse_move = [&panel](double x) { Picture1_MouseMove(panel, x); };
    tray.set_x11_poll_interval(100ms);
    auto click_hide = [&] {
      auto* hide = qobject_cast<QPushButton*>(window.control("Hide"));
      QTest::mouseClick(hide, Qt::LeftButton, {}, hide->rect().center());
    };

    add_tray_icon_as_the_load_does(panel);
    QVERIFY(!tray.available());
    QVERIFY(!tray.shown());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    panel.controls.Settime.set_text("123456");
    click_hide();
    QVERIFY(window.isVisible());
    QCOMPARE(panel.controls.Settime.text(), "123456");
    QCOMPARE(w.alerts.boxes().size(), std::size_t{1});
    QVERIFY2(w.alerts.boxes().front().find("notification area") != std::string::npos, w.alerts.boxes().front().c_str());

    // The panel comes up.
    QProcess panel_process;
    panel_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QByteArray said;
    connect(&panel_process, &QProcess::readyReadStandardOutput, this,
            [&] { said += panel_process.readAllStandardOutput(); });
    panel_process.start(panel_program, {});
    QVERIFY2(panel_process.waitForStarted(), qPrintable(panel_process.errorString()));
    if (status_notifier) {
      QTRY_COMPARE_WITH_TIMEOUT(registered_items().size(), 1, 10000);
    } else {
      QTRY_VERIFY_WITH_TIMEOUT(said.contains("dock "), 10000);
    }
    QVERIFY(tray.available());
    QVERIFY(tray.shown());

    click_hide();
    QVERIFY(!window.isVisible());
    QCOMPARE(panel.controls.Settime.text(), "");
    QCOMPARE(w.alerts.boxes().size(), std::size_t{1});

    if (status_notifier) {
      // The way back is the icon that docked late.
      ask_watcher_to_click(QStringLiteral("Activate"));
      QTRY_VERIFY(window.isVisible());
    }

    Form_Unload(panel);
    QVERIFY(!tray.shown());
    if (status_notifier) QTRY_COMPARE(registered_items().size(), 0);
    panel_process.terminate();
    QVERIFY(panel_process.waitForFinished(5000));
  }
};

QTEST_MAIN(LateTrayCheck)
#include "late_tray_check.moc"
