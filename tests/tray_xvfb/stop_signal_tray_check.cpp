// The real program with its window on a real X display (Xvfb), its tray icon
// registered with our own status notifier watcher: SIGTERM and SIGINT end it
// as closing the window does, with status 0 and the icon gone. Run by
// run_tray_session.sh.
//
// Each Tarvel runs through scripts/without_sys_time.sh and with clock
// updates off in its settings.
#include <signal.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <cstdio>

#include "support/clocksim_on_com1.h"
#include "support/temp_dir.h"
#include "tray_xvfb/watcher_calls.h"

using namespace tarvel::testing;

class StopSignalTrayCheck : public QObject {
  Q_OBJECT

  tarvel::testing::TempDir temporary;
  const QDir folder{QString::fromStdString(temporary.path())};
  std::unique_ptr<ClocksimOnCom1> clocksim;

  QString settings() const { return folder.filePath(QStringLiteral("Tarvel.ini")); }

 private slots:
  void initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no session bus");
    QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcher));
    clocksim = std::make_unique<ClocksimOnCom1>(folder.path().toStdString());
    QVERIFY(clocksim->ready());
    clocksim->write_settings(settings().toStdString());
  }

  void cleanupTestCase() { clocksim.reset(); }

  void a_stop_signal_removes_the_icon_and_ends_with_status_0_data() {
    QTest::addColumn<int>("signal_number");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("SIGTERM") << int{SIGTERM} << QByteArray("SIGTERM");
    QTest::newRow("SIGINT") << int{SIGINT} << QByteArray("SIGINT");
  }

  void a_stop_signal_removes_the_icon_and_ends_with_status_0() {
    QFETCH(int, signal_number);
    QFETCH(QByteArray, name);
    QCOMPARE(registered_items().size(), 0);
    QProcess tarvel;
    const auto not_shown = start_until_its_icon_shows(tarvel, settings());
    QVERIFY2(!not_shown, qPrintable(not_shown.value_or(QString())));

    QElapsedTimer took;
    took.start();
    // processId() is 0 once the process has ended, and kill(0) would signal
    // this whole process group.
    const pid_t pid = static_cast<pid_t>(tarvel.processId());
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, signal_number), 0);
    // A generous bound: the figure itself is printed.
    QVERIFY(tarvel.waitForFinished(5000));
    std::printf("Tarvel with its window ended %.1f ms after %s\n", static_cast<double>(took.nsecsElapsed()) / 1e6,
                name.constData());
    const QByteArray said = tarvel.readAllStandardError();
    QCOMPARE(tarvel.exitStatus(), QProcess::NormalExit);
    QVERIFY2(tarvel.exitCode() == 0, said.constData());
    QVERIFY2(said.contains("ending on " + name), said.constData());
    QTRY_COMPARE(registered_items().size(), 0);
  }
};

QTEST_GUILESS_MAIN(StopSignalTrayCheck)
#include "stop_signal_tray_check.moc"
