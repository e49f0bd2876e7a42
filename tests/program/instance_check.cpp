// One Tarvel per user and settings file: a Tarvel with its window runs here,
// as main() runs it, and the real program started a second time on the same
// settings brings that window back, as a click on the tray icon would
// (shown, normal, active), and ends with status 0 without opening the
// settings file or the port.
//
// The window's Tarvel holds the real system clock: this check runs only
// through tests/scripts/without_sys_time.sh (no right to set the clock), and
// its settings leave clock updates off as well.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <memory>

#include "gui/main_window.h"
#include "program/instance_lock.h"
#include "program/program.h"
#include "program/single_instance.h"
#include "support/build_paths.h"
#include "support/clocksim_on_com1.h"
#include "support/open_watch.h"
#include "support/temp_dir.h"

using tarvel::Program;
using tarvel::ProgramOptions;
using tarvel::SingleInstance;
using tarvel::testing::ClocksimOnCom1;
using tarvel::testing::OpenWatch;

namespace {

timespec modified(const QString& path) {
  struct stat info {};
  ::stat(QFile::encodeName(path).constData(), &info);
  return info.st_mtim;
}

}  // namespace

class InstanceCheck : public QObject {
  Q_OBJECT

  tarvel::testing::TempDir temporary;
  const QDir folder{QString::fromStdString(temporary.path())};
  std::unique_ptr<ClocksimOnCom1> clocksim;

  QString settings() const { return folder.filePath(QStringLiteral("Tarvel.ini")); }

 private slots:
  void initTestCase() {
    clocksim = std::make_unique<ClocksimOnCom1>(folder.path().toStdString());
    QVERIFY(clocksim->ready());
    const QString runtime = folder.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    clocksim->write_settings(settings().toStdString());
  }

  void cleanupTestCase() { clocksim.reset(); }

  void a_second_start_shows_the_running_window_and_ends() {
    OpenWatch watch;
    QVERIFY(watch.watch(clocksim->device()));

    tarvel::InstanceLock lock(tarvel::resolved_settings_path(settings().toStdString()));
    SingleInstance instance(lock, SingleInstance::Mode::window);
    QCOMPARE(instance.claim(), SingleInstance::Outcome::first);
    Program program(ProgramOptions{.headless = false, .settings_path = settings().toStdString()});
    instance.on_show_asked = [&program] { program.restore_window(); };
    program.start();
    tarvel::MainWindow& window = program.window();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The port was opened, by this Tarvel (and the watch sees it).
    QVERIFY(!watch.opened().empty());

    // Out of sight, as HIDE leaves it, and minimised for good measure.
    window.showMinimized();
    window.hide();
    QVERIFY(!window.isVisible());
    QVERIFY(watch.watch(settings().toStdString()));
    const QByteArray before = [&] {
      QFile ini(settings());
      return ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray();
    }();
    const timespec modified_before = modified(settings());
    watch.opened();  // the read just made

    QProcess second;
    second.start(QString::fromStdString(tarvel::testing::tarvel_program()), {QStringLiteral("--config"), settings()});
    QVERIFY(second.waitForStarted());
    // This event loop answers the second start meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 10000);
    const QByteArray said = second.readAllStandardError();
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QVERIFY2(second.exitCode() == 0, said.constData());
    QVERIFY2(said.contains("its window is brought to the front"), said.constData());

    QTRY_VERIFY(window.isVisible());
    QCOMPARE(window.windowState() & Qt::WindowMinimized, Qt::WindowNoState);
    QTRY_VERIFY(window.isActiveWindow());

    // Neither the settings nor the port was opened by the second start.
    QCOMPARE(watch.opened(), std::vector<std::string>{});
    QFile ini(settings());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QCOMPARE(ini.readAll(), before);
    const timespec modified_after = modified(settings());
    QCOMPARE(modified_after.tv_sec, modified_before.tv_sec);
    QCOMPARE(modified_after.tv_nsec, modified_before.tv_nsec);
    program.stop();
  }
};

QTEST_MAIN(InstanceCheck)
#include "instance_check.moc"
