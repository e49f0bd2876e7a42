// Tarvel as a whole, as a new user meets it: the real program (store, serial
// port, tray, window, startup) on a settings folder of its own with Com1 on
// tarvel-clocksim. The time arrives in the window; SEND typed and clicked in
// the window puts the receiver batch on the line; SEND TIMES the relay
// message; a double-click on the time shows its quality; a second start
// brings every setting back. Each function starts
// from the same settings file and runs on its own (ctest runs them one by one).
//
// The program holds the real system clock: this check runs only through
// tests/scripts/without_sys_time.sh (no right to set the clock), and its
// settings leave clock updates off as well.
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <memory>

#include "gui/main_window.h"
#include "program/program.h"
#include "support/build_paths.h"
#include "support/temp_config.h"
#include "support/temp_dir.h"

using tarvel::MainWindow;
using tarvel::Program;
using tarvel::Setting;
using tarvel::testing::settings_lines;

class ProgramCheck : public QObject {
  Q_OBJECT

  tarvel::testing::TempDir temporary;
  const QDir folder{QString::fromStdString(temporary.path())};
  QProcess clocksim;
  QByteArray heard;   // what the simulated clock decoded, line by line
  QStringList boxes;  // any modal box that came up, closed at once
  QTimer box_closer;

  QStringList heard_lines(const char* prefix) {
    heard += clocksim.readAllStandardOutput();
    QStringList lines;
    for (const QByteArray& line : heard.split('\n'))
      if (line.startsWith(prefix)) lines << QString::fromLatin1(line);
    return lines;
  }

  static void click(MainWindow& window, const char* name) {
    auto* button = qobject_cast<QAbstractButton*>(window.control(name));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }

 private slots:
  QString com1() const { return folder.filePath(QStringLiteral("com1")); }

  void initTestCase() {
    const QString com1 = this->com1();
    clocksim.start(QString::fromStdString(tarvel::testing::clocksim_program()), {QStringLiteral("--link"), com1});
    QVERIFY(clocksim.waitForStarted());
    QTRY_VERIFY(QFile::exists(com1));
    QDir().mkpath(folder.filePath(QStringLiteral("Tarvel")));
    qputenv("XDG_CONFIG_HOME", folder.path().toUtf8());

    // A box would wait for a user: write it down and close it.
    connect(&box_closer, &QTimer::timeout, this, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxes << box->text().remove(QChar(0x2060));  // the joiners that keep paths whole
        box->close();
      }
    });
    box_closer.start(100);
  }

  // Time zone -5 hours, offset 0, 18 feet of cable, 8 channel, UTC, and no
  // clock updates.
  void init() {
    QFile ini(folder.filePath(QStringLiteral("Tarvel/Tarvel.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[Ports]\nCom1=" + com1().toUtf8() + "\n\n" +
              QByteArray::fromStdString(settings_lines({{Setting::Enabled, "0"},
                                                        {Setting::TZ, "14"},
                                                        {Setting::MilliOffset, "0"},
                                                        {Setting::CableFeet, "18"},
                                                        {Setting::RecVersion, "1"},
                                                        {Setting::UtcMode, "1"}})));
    ini.close();
    boxes.clear();
    heard_lines("");
    heard.clear();
  }

  void cleanupTestCase() {
    clocksim.terminate();
    clocksim.waitForFinished(3000);
  }

  void time_arrives_send_and_send_times_go_out() {
    Program program;
    program.start();
    MainWindow& window = program.window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(QApplication::focusWidget(), window.control("CommSel"));
    QCOMPARE(qobject_cast<QComboBox*>(window.control("CommSel"))->currentText(), QStringLiteral("Com1"));

    auto* timedis = qobject_cast<QLabel*>(window.control("Timedis"));
    QTRY_VERIFY_WITH_TIMEOUT(timedis->text().contains(':'), 5000);

    QTest::keyClicks(window.control("Settime"), "123456");
    QTest::keyClicks(window.control("Setdate"), "071515");
    click(window, "SendButton");
    QTRY_COMPARE_WITH_TIMEOUT(heard_lines("receiver").size(), 11, 5000);
    int bytes = 0;
    for (const QString& line : heard_lines("receiver")) {
      QVERIFY2(line.endsWith(QStringLiteral("checksum ok")), qPrintable(line));
      // "receiver Id p1 p2 ... checksum ok": "@@", the id, the payload,
      // the checksum, CR LF.
      bytes += 7 + static_cast<int>(line.split(' ').size()) - 4;
    }
    QCOMPARE(bytes, 102);

    // The second relay closure at minute 07, chosen by typing its digits.
    QWidget* minute = window.control("RlyMin(1)");
    minute->setFocus();
    QTest::keyClicks(minute, "07");
    QCOMPARE(qobject_cast<QComboBox*>(minute)->currentText(), QStringLiteral("07"));
    click(window, "SendTimes");
    QTRY_COMPARE_WITH_TIMEOUT(heard_lines("relay").size(), 1, 5000);
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
    program.stop();
  }

  void a_second_start_brings_every_setting_back() {
    {
      Program first;
      first.start();
      MainWindow& window = first.window();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      // A new offset goes out with SEND, which saves it.
      QLineEdit* offset = qobject_cast<QLineEdit*>(window.control("MilliOffset"));
      offset->selectAll();
      QTest::keyClicks(offset, "-12");
      click(window, "SendButton");
      QTRY_COMPARE_WITH_TIMEOUT(heard_lines("receiver").size(), 9, 5000);
      // The second relay closure at minute 07, saved by SEND TIMES.
      QWidget* minute = window.control("RlyMin(1)");
      minute->setFocus();
      QTest::keyClicks(minute, "07");
      click(window, "SendTimes");
      QTRY_COMPARE_WITH_TIMEOUT(heard_lines("relay").size(), 1, 5000);
      QTest::keyClicks(window.control("Settime"), "123456");
      first.stop();
    }
    Program program;
    program.start();
    MainWindow& window = program.window();
    auto text = [&](const char* name) -> QString {
      QWidget* w = window.control(name);
      if (auto* list = qobject_cast<QComboBox*>(w)) return list->currentText();
      return qobject_cast<QLineEdit*>(w)->text();
    };
    QCOMPARE(text("CommSel"), QStringLiteral("Com1"));
    QCOMPARE(text("TimeZone"), QStringLiteral("-5        (Eastern)"));
    QCOMPARE(text("MilliOffset"), QStringLiteral("-12"));
    QCOMPARE(text("CableDelay"), QStringLiteral("18"));
    QCOMPARE(text("Version"), QStringLiteral("8 Channel"));
    QCOMPARE(text("TimeMode"), QStringLiteral("UTC"));
    QCOMPARE(text("UpdateVal"), QStringLiteral("10"));
    QCOMPARE(text("RlyMin(1)"), QStringLiteral("07"));
    QCOMPARE(text("RlySec(1)"), QStringLiteral("00"));
    QCOMPARE(text("Settime"), QString());  // never saved
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
    program.stop();
  }

  // A double-click on the date and time opens the time quality window,
  // which follows the frames as they come.
  void a_double_click_on_the_time_shows_its_quality() {
    Program program;
    program.start();
    MainWindow& window = program.window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* timedis = qobject_cast<QLabel*>(window.control("Timedis"));
    QTRY_VERIFY_WITH_TIMEOUT(timedis->text().contains(':'), 5000);
    QTest::mouseDClick(timedis, Qt::LeftButton);
    QWidget* view = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->windowTitle() == QStringLiteral("Time quality") && top->isVisible()) view = top;
    QVERIFY2(view, "no time quality window is shown");
    auto field = [&](const char* name) { return view->findChild<QLabel*>(name)->text(); };
    QTRY_VERIFY_WITH_TIMEOUT(field("frames").split(' ').first().toInt() >= 2, 5000);
    QVERIFY2(field("offset").startsWith(QStringLiteral("PC ")), qPrintable(field("offset")));
    QVERIFY2(field("time_service").startsWith(QStringLiteral("off: ")), qPrintable(field("time_service")));
    QVERIFY(window.isVisible());
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
    program.stop();
  }

  // A settings file that cannot be read as a whole is told before the load,
  // and the program goes on with what it could read.
  void a_damaged_settings_file_is_told_at_start() {
    QFile ini(folder.filePath(QStringLiteral("Tarvel/Tarvel.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The last line has no "=".
    ini.write("[Ports]\nCom1=" + com1().toUtf8() + "\n" +
              QByteArray::fromStdString(settings_lines({{Setting::Enabled, "0"}, {Setting::TZ, "26"}})) +
              "Qorcomm 3\n");
    ini.close();
    Program program;
    program.start();
    QVERIFY(QTest::qWaitForWindowExposed(&program.window()));
    QVERIFY(!boxes.isEmpty());
    QVERIFY2(boxes.first().contains(QStringLiteral("Tarvel.ini")), qPrintable(boxes.first()));
    program.stop();
  }

  // A folder where the settings file should be is one box, saying what
  // Tarvel does about it, and not one more for each save of the startup.
  // (With the default settings Com1 is /dev/ttyS0: a box about it is
  // another problem.)
  void a_folder_as_the_settings_file_is_one_box() {
    const QString file = folder.filePath(QStringLiteral("Tarvel/Tarvel.ini"));
    QVERIFY(QFile::remove(file));
    QVERIFY(QDir().mkpath(file));
    {
      Program program;
      program.start();
      QVERIFY(QTest::qWaitForWindowExposed(&program.window()));
      program.stop();
    }
    QDir(file).removeRecursively();
    QStringList about_it;
    for (const QString& box : boxes)
      if (box.contains(file)) about_it << box;
    QCOMPARE(about_it.size(), 1);
    QVERIFY2(about_it.first().contains(QStringLiteral("Tarvel starts with its default settings and saves nothing")),
             qPrintable(about_it.first()));
    QVERIFY2(boxes.filter(QStringLiteral("could not save")).isEmpty(), qPrintable(boxes.join('\n')));
  }
};

QTEST_MAIN(ProgramCheck)
#include "program_check.moc"
