// Tarvel with its window, started while the chosen port's device is not
// there yet: the start tells the missing device in its box, as any failed
// port selection does, and the port opens by itself once the device appears
// (here a link to a pseudo-terminal, made a second after the start); the
// window then shows the time the line brings.
//
// The program holds the real system clock: this check runs only through
// tests/scripts/without_sys_time.sh (no right to set the clock), and its
// settings leave clock updates off as well.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "gui/main_window.h"
#include "program/program.h"
#include "program/program_parts.h"
#include "support/pty_pair.h"
#include "support/temp_config.h"
#include "support/temp_dir.h"

using tarvel::Setting;
using tarvel::testing::settings_lines;

class LateDeviceCheck : public QObject {
  Q_OBJECT

  tarvel::testing::TempDir folder;
  QStringList boxes;  // any modal box that came up, closed at once
  QTimer box_closer;

 private slots:
  void initTestCase() {
    connect(&box_closer, &QTimer::timeout, this, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxes << box->text().remove(QChar(0x2060));  // the joiners that keep paths whole
        box->close();
      }
    });
    box_closer.start(50);
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(folder.path()));
  }

  void the_port_opens_when_its_device_appears_and_the_window_shows_the_time() {
    const std::string device = folder.file("ttyUSB0");
    const std::string locks = folder.file("locks");
    std::filesystem::create_directories(locks);
    tarvel::ProgramOptions options;
    options.settings_path = folder.file("Tarvel.ini");
    std::ofstream(options.settings_path) << "[Ports]\nCom1=" << device << "\nLockFolder=" << locks << "\n\n"
                                         << settings_lines({{Setting::Enabled, "0"}, {Setting::Qorcomm, "1"}});

    tarvel::Program program(options);
    program.start();
    tarvel::MainWindow& window = program.window();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString com1 = QStringLiteral("Com1 (%1)").arg(QString::fromStdString(device));
    QTRY_COMPARE(boxes, QStringList{com1 + QStringLiteral(": no such device")});

    QTest::qWait(1000);
    tarvel::testing::PtyPair pty;
    std::filesystem::create_symlink(pty.slave_path(), device);
    QTRY_VERIFY_WITH_TIMEOUT(program.parts().port.is_open(), 1000);
    QVERIFY(pty.slave_in_use());

    auto* timedis = qobject_cast<QLabel*>(window.control("Timedis"));
    pty.write("12-16-26  LOC 10:00:01\r");
    QTRY_COMPARE(timedis->text(), QStringLiteral("12-16-2026     10:00:01"));
    QCOMPARE(boxes.size(), 1);
    program.stop();
  }
};

QTEST_MAIN(LateDeviceCheck)
#include "late_device_check.moc"
