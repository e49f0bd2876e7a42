// HIDE and the tray's callbacks on the real window. The offscreen platform
// has no notification area, so the tray area is the recording double that
// says the icon was shown; the clicks come from a real QSystemTrayIcon's
// activated signal through QtTray, as the desktop would send them.
// The same program runs at 96 and at 120 dots per inch (15 and 12 twips a
// pixel): TARVEL_EXPECT_DPI names the ratio the run was started with.
#include <QPushButton>
#include <QTest>

#include "panel/tray.h"
#include "support/tray_steps.h"
#include "platform/qt_tray.h"
#include "support/window_fixture.h"

using namespace tarvel;
using tarvel::testing::WindowFixture;

Q_DECLARE_METATYPE(QSystemTrayIcon::ActivationReason)

namespace {

struct TrayWindow : WindowFixture {
  QtTray qt_tray{window_handle, window->windowIcon()};

  TrayWindow() {
    qt_tray.on_mouse_move = [this](double x) { Picture1_MouseMove(panel, x); };
    panel.controls.Hide.on_click = [this] { Hide_Click(panel); };
    tarvel::testing::add_tray_icon_as_the_load_does(panel);
  }

  void click_hide() {
    auto* hide = qobject_cast<QPushButton*>(window->control("Hide"));
    QTest::mouseClick(hide, Qt::LeftButton, {}, hide->rect().center());
  }
};

double expected_twips_per_pixel() {
  const int dpi = qEnvironmentVariableIsSet("TARVEL_EXPECT_DPI") ? qEnvironmentVariableIntValue("TARVEL_EXPECT_DPI") : 96;
  return 1440.0 / dpi;
}

}  // namespace

class TrayCallbackTest : public QObject {
  Q_OBJECT

 private slots:
  void runs_at_the_expected_scale() {
    TrayWindow w;
    QCOMPARE(w.window_handle.twips_per_pixel(), expected_twips_per_pixel());
  }

  void mouse_messages_data() {
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<int>("message");
    QTest::newRow("left click") << QSystemTrayIcon::Trigger << 514;
    QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << 514;
    QTest::newRow("right click") << QSystemTrayIcon::Context << 517;
    QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << 520;
    QTest::newRow("unknown") << QSystemTrayIcon::Unknown << 512;
  }
  void mouse_messages() {
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(int, message);
    QCOMPARE(mouse_message_for(reason), message);
    TrayWindow w;
    double x = 0;
    w.qt_tray.on_mouse_move = [&](double twips) { x = twips; };
    emit w.qt_tray.icon().activated(reason);
    QCOMPARE(x, message * expected_twips_per_pixel());
  }

  void hide_then_tray_click_data() {
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<bool>("restores");
    QTest::newRow("left click restores") << QSystemTrayIcon::Trigger << true;
    QTest::newRow("double click restores") << QSystemTrayIcon::DoubleClick << true;
    QTest::newRow("right click does not") << QSystemTrayIcon::Context << false;
    QTest::newRow("middle click does not") << QSystemTrayIcon::MiddleClick << false;
    QTest::newRow("hovering does not") << QSystemTrayIcon::Unknown << false;
  }
  void hide_then_tray_click() {
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(bool, restores);
    TrayWindow w;
    QVERIFY(w.show());
    w.panel.controls.Settime.set_text("123456");
    w.panel.controls.Setdate.set_text("121626");
    w.panel.controls.UpdateVal.set_text("30");
    w.click_hide();
    QVERIFY(!w.window->isVisible());
    QCOMPARE(w.panel.controls.Settime.text(), "");
    QCOMPARE(w.panel.controls.Setdate.text(), "");
    QCOMPARE(w.panel.controls.UpdateVal.text(), "30");  // everything else stays
    emit w.qt_tray.icon().activated(reason);
    QCOMPARE(w.window->isVisible(), restores);
    // Taking the focus is checked on a real display (the tray test under
    // Xvfb): the offscreen platform does not activate a window shown again.
    if (restores) QVERIFY(!(w.window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)));
    QVERIFY(w.alerts.events.empty());
    QVERIFY(w.tray.removed.empty());  // hiding leaves the icon alone
  }

  // A left click over the icon while the window is shown changes nothing
  // but the state (a minimised window comes back) and the focus; a double
  // click restores again, with nothing else changed.
  void left_click_on_a_shown_window() {
    TrayWindow w;
    QVERIFY(w.show());
    w.panel.controls.Settime.set_text("120000");
    w.window->setWindowState(Qt::WindowMinimized);
    QVERIFY(w.window->windowState() & Qt::WindowMinimized);
    emit w.qt_tray.icon().activated(QSystemTrayIcon::Trigger);
    QVERIFY(!(w.window->windowState() & Qt::WindowMinimized));
    w.window->setWindowState(Qt::WindowMinimized);
    emit w.qt_tray.icon().activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(!(w.window->windowState() & Qt::WindowMinimized));
    QVERIFY(w.window->isVisible());
    QCOMPARE(w.window->size(), QSize(459, 420));
    QCOMPARE(w.panel.controls.Settime.text(), "120000");
    QVERIFY(w.alerts.events.empty());
  }

  void without_a_tray_hide_keeps_the_window() {
    TrayWindow w;
    w.tray.has_area = false;
    add_tray_icon(w.panel);
    QVERIFY(w.show());
    w.panel.controls.Settime.set_text("123456");
    w.click_hide();
    w.click_hide();
    QVERIFY(w.window->isVisible());
    QCOMPARE(w.panel.controls.Settime.text(), "123456");
    QCOMPARE(w.alerts.boxes().size(), std::size_t{1});  // told once why
  }

  // Notices reach standard error's notifier also where no icon is shown
  // (the tray session under Xvfb shows them at the icon).
  void notices_pass_through_the_tray_notifier() {
    TrayWindow w;
    tarvel::testing::RecordingNotifier inner;
    TrayNotifier notifier(inner, w.qt_tray);
    notifier.notice("The PC's clock could not be set");
    QCOMPARE(inner.notices, std::vector<std::string>{"The PC's clock could not be set"});
  }

  void unload_removes_the_icon_while_hidden() {
    TrayWindow w;
    QVERIFY(w.show());
    w.click_hide();
    Form_Unload(w.panel);
    QCOMPARE(w.tray.removed.size(), std::size_t{1});
    QCOMPARE(w.tray.removed.front().tip(), std::string("Velmara"));
  }
};

QTEST_MAIN(TrayCallbackTest)
#include "tray_callback_qtest.moc"
