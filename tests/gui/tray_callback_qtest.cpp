// HIDE, the tray's callbacks and the icon's menu on the real window. The
// offscreen platform has no notification area, so the tray area is the
// recording double that says the icon was shown; the clicks come from a real
// QSystemTrayIcon's activated signal through QtTray, as the desktop would
// send them, and the menu's items are triggered as a desktop does.
// The same program runs at 96 and at 120 dots per inch (15 and 12 twips a
// pixel): TARVEL_EXPECT_DPI names the ratio the run was started with.
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "gui/qt_tray.h"
#include "panel/tray.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"
#include "support/tray_steps.h"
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

  // Triggers the menu's item of that text, as a desktop does; false when the
  // menu has none.
  bool choose_from_menu(const char* text) {
    for (QAction* action : qt_tray.menu().actions()) {
      if (action->text() != QString::fromUtf8(text)) continue;
      action->trigger();
      return true;
    }
    return false;
  }
};

double expected_twips_per_pixel() {
  const int dpi =
      qEnvironmentVariableIsSet("TARVEL_EXPECT_DPI") ? qEnvironmentVariableIntValue("TARVEL_EXPECT_DPI") : 96;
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

  // The right button opens the icon's menu and is not handed on.
  void mouse_messages_data() {
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<int>("message");
    QTest::addColumn<bool>("handed_on");
    QTest::newRow("left click") << QSystemTrayIcon::Trigger << 514 << true;
    QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << 514 << true;
    QTest::newRow("right click") << QSystemTrayIcon::Context << 517 << false;
    QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << 520 << true;
    QTest::newRow("unknown") << QSystemTrayIcon::Unknown << 512 << true;
  }
  void mouse_messages() {
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(int, message);
    QFETCH(bool, handed_on);
    QCOMPARE(mouse_message_for(reason), message);
    TrayWindow w;
    std::vector<double> x;
    w.qt_tray.on_mouse_move = [&](double twips) { x.push_back(twips); };
    emit w.qt_tray.icon().activated(reason);
    QCOMPARE(x, handed_on ? std::vector<double>{message * expected_twips_per_pixel()} : std::vector<double>{});
  }

  void the_icon_has_a_menu_of_five_items() {
    TrayWindow w;
    QCOMPARE(w.qt_tray.icon().contextMenu(), &w.qt_tray.menu());
    QStringList texts;
    for (const QAction* action : w.qt_tray.menu().actions()) texts.append(action->text());
    QCOMPARE(texts, (QStringList{QStringLiteral("Show"), QStringLiteral("Serial ports\u2026"),
                                 QStringLiteral("Time quality\u2026"), QStringLiteral("Start at login"),
                                 QStringLiteral("Quit")}));
    QVERIFY(w.qt_tray.start_at_login().isCheckable());
  }

  void serial_ports_asks_for_the_dialog() {
    TrayWindow w;
    int asked = 0;
    w.qt_tray.on_serial_ports = [&] { ++asked; };
    QVERIFY(w.choose_from_menu("Serial ports\u2026"));
    QCOMPARE(asked, 1);
  }

  // The tick writes the autostart entry with the command it is given, and
  // takes it away again; the menu follows an entry made or removed by hand.
  void start_at_login_writes_and_removes_the_autostart_entry() {
    tarvel::testing::TempDir config;
    tarvel::testing::ScopedVariable xdg("XDG_CONFIG_HOME", config.path().c_str());
    const std::string entry = config.file("autostart/tarvel.desktop");
    TrayWindow w;
    std::vector<std::string> problems;
    w.qt_tray.on_problem = [&](const std::string& text) { problems.push_back(text); };
    w.qt_tray.set_login_command({"/usr/bin/tarvel", "--config", "/home/al ice/my clock.ini"});
    QAction& tick = w.qt_tray.start_at_login();
    QVERIFY(!tick.isChecked());

    tick.trigger();
    QVERIFY(tick.isChecked());
    QVERIFY(std::filesystem::exists(entry));
    std::ifstream in(entry);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QVERIFY2(text.rfind("[Desktop Entry]\nType=Application\nName=Tarvel\n", 0) == 0, text.c_str());
    QVERIFY2(text.find("\nExec=/usr/bin/tarvel --config \"/home/al ice/my clock.ini\"\n") != std::string::npos,
             text.c_str());

    tick.trigger();
    QVERIFY(!tick.isChecked());
    QVERIFY(!std::filesystem::exists(entry));

    // Made by hand while Tarvel runs: the menu shows it ticked when it opens.
    std::filesystem::create_directories(config.file("autostart"));
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nExec=tarvel\n";
    emit w.qt_tray.menu().aboutToShow();
    QVERIFY(tick.isChecked());
    QVERIFY(problems.empty());

    // A folder that cannot be made: said, and the tick stays as it is.
    std::filesystem::remove(entry);
    std::filesystem::remove(config.file("autostart"));
    std::ofstream(config.file("autostart")) << "a file where the folder goes\n";
    emit w.qt_tray.menu().aboutToShow();
    tick.trigger();
    QVERIFY(!tick.isChecked());
    QCOMPARE(problems.size(), std::size_t{1});
    QVERIFY2(problems[0].rfind("Tarvel cannot start at login: could not make the folder " + config.file("autostart"),
                               0) == 0,
             problems[0].c_str());
  }

  // "Show" takes the left click's road: a left-button release over Picture1.
  void show_restores_as_a_left_click_does() {
    TrayWindow w;
    std::vector<double> x;
    w.qt_tray.on_mouse_move = [&](double twips) {
      x.push_back(twips);
      Picture1_MouseMove(w.panel, twips);
    };
    QVERIFY(w.show());
    w.click_hide();
    QVERIFY(!w.window->isVisible());
    QVERIFY(w.choose_from_menu("Show"));
    QVERIFY(w.window->isVisible());
    QCOMPARE(x, std::vector<double>{514 * expected_twips_per_pixel()});
  }

  void time_quality_shows_the_view() {
    TrayWindow w;
    QVERIFY(w.show());
    w.click_hide();
    QVERIFY(!w.time_quality_shown());
    QVERIFY(w.choose_from_menu("Time quality\u2026"));
    QVERIFY(w.time_quality_shown());
    QVERIFY(!w.window->isVisible());  // the main window stays in the tray
  }

  // Quit closes the window as its close button does, hidden or not: the
  // program's main ends on that, and unloads.
  void quit_closes_the_window_as_its_close_button_does_data() {
    QTest::addColumn<bool>("hidden");
    QTest::newRow("shown") << false;
    QTest::newRow("hidden in the tray") << true;
  }
  void quit_closes_the_window_as_its_close_button_does() {
    QFETCH(bool, hidden);
    TrayWindow w;
    QVERIFY(w.show());
    if (hidden) w.click_hide();
    QSignalSpy closing(w.window.get(), &MainWindow::closing);
    QVERIFY(w.choose_from_menu("Quit"));
    QCOMPARE(closing.count(), 1);
    QVERIFY(!w.window->isVisible());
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
