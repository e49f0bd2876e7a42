// How long Tarvel takes from process start to its window being shown, and how
// much memory it holds then, against a plain Qt Widgets window of the same
// size as the floor.
//
// usage: startup_bench [--runs N] [--platform offscreen|xcb] [--floor PROGRAM]
//
// Each run starts a fresh process (this program again, as a child) and times
// from just before the start until the child reports its window exposed; the
// child then reports its resident memory (VmRSS) and ends. The floor is a
// plain window of the same size, or PROGRAM: one that builds the same
// widgets by hand and prints "shown" and then "rss <KiB>" as the child does;
// the two kinds of start take turns. Tarvel runs on a
// settings folder of its own with Com1 on a simulated master clock, as a real
// start opens its port, with "Enable Time Update" unticked; each child runs
// without the right to set the clock (scripts/without_sys_time.sh).

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/main_window.h"
#include "program/program.h"
#include "support/build_paths.h"
#include "support/temp_config.h"
#include "support/temp_dir.h"

namespace {

long resident_kilobytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}

void wait_until_exposed(QWidget& window) {
  while (!window.windowHandle() || !window.windowHandle()->isExposed())
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  QApplication::processEvents();  // the first paint
}

// The child: one start of a window, then its figures on standard output.
int run_child(int argc, char** argv, const std::string& kind) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  if (kind == "plain") {
    QWidget window;
    window.setFixedSize(459, 420);
    window.show();
    wait_until_exposed(window);
    std::printf("shown\n");
    std::fflush(stdout);
    std::printf("rss %ld\n", resident_kilobytes());
    return 0;
  }
  tarvel::Program program;
  program.start();
  wait_until_exposed(program.window());
  std::printf("shown\n");
  std::fflush(stdout);
  std::printf("rss %ld\n", resident_kilobytes());
  std::fflush(stdout);
  program.stop();
  return 0;
}

struct Figures {
  std::vector<double> milliseconds;
  std::vector<long> kilobytes;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// One start of `command` (through without_sys_time.sh: never the right to
// set this machine's clock); `kind` names it in messages.
bool one_start(const QStringList& command, const QString& kind, const QProcessEnvironment& environment,
               Figures& figures) {
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer clock;
  clock.start();
  child.start(QString::fromStdString(tarvel::testing::without_sys_time_script()), command);
  QByteArray output;
  double shown_after = -1;
  while (child.state() != QProcess::NotRunning || child.bytesAvailable() > 0) {
    if (!child.waitForReadyRead(10000) && child.bytesAvailable() == 0) {
      if (child.state() == QProcess::NotRunning) break;
      std::fprintf(stderr, "startup_bench: the %s window did not show within 10 s\n", qPrintable(kind));
      child.kill();
      child.waitForFinished();
      return false;
    }
    output += child.readAll();
    if (shown_after < 0 && output.contains("shown\n")) shown_after = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    if (output.contains("rss ") && output.endsWith('\n')) break;
  }
  child.waitForFinished(10000);
  const int rss_at = static_cast<int>(output.indexOf("rss "));
  if (shown_after < 0 || rss_at < 0) {
    std::fprintf(stderr, "startup_bench: the %s child reported nothing usable: %s\n", qPrintable(kind),
                 output.constData());
    return false;
  }
  figures.milliseconds.push_back(shown_after);
  figures.kilobytes.push_back(output.mid(rss_at + 4).trimmed().toLong());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--child") return run_child(argc, argv, argv[2]);

  int runs = 10;
  QString platform = QStringLiteral("offscreen");
  QString floor_program;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else if (option == "--platform") platform = QString::fromLocal8Bit(argv[i + 1]);
    else if (option == "--floor") floor_program = QString::fromLocal8Bit(argv[i + 1]);
  }

  QCoreApplication app(argc, argv);
  const QString self = QCoreApplication::applicationFilePath();
  const tarvel::testing::TempDir temporary;
  const QDir folder(QString::fromStdString(temporary.path()));

  // The simulated master clock on Com1.
  const QString com1 = folder.filePath(QStringLiteral("com1"));
  QProcess clocksim;
  clocksim.setStandardOutputFile(QProcess::nullDevice());
  clocksim.start(QString::fromStdString(tarvel::testing::clocksim_program()), {QStringLiteral("--link"), com1});
  QElapsedTimer waited;
  waited.start();
  while (!QFile::exists(com1) && waited.elapsed() < 5000) clocksim.waitForFinished(50);
  if (!QFile::exists(com1)) {
    std::fprintf(stderr, "startup_bench: tarvel-clocksim made no pseudo-terminal\n");
    return 1;
  }
  QDir().mkpath(folder.filePath(QStringLiteral("config/Tarvel")));
  QFile ini(folder.filePath(QStringLiteral("config/Tarvel/Tarvel.ini")));
  const std::string settings = tarvel::testing::settings_lines({{tarvel::Setting::Enabled, "0"}}) + "[Ports]\nCom1=";
  if (!ini.open(QIODevice::WriteOnly) || ini.write((QString::fromStdString(settings) + com1 + "\n").toUtf8()) < 0)
    return 1;
  ini.close();

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));

  const QStringList floor_command = floor_program.isEmpty()
                                        ? QStringList{self, QStringLiteral("--child"), QStringLiteral("plain")}
                                        : QStringList{floor_program};
  const QString floor_name = floor_program.isEmpty() ? QStringLiteral("plain QWidget 459x420") : floor_program;
  Figures plain, tarvel;
  for (int run = 0; run < runs; ++run) {
    if (!one_start(floor_command, QStringLiteral("floor"), environment, plain)) return 1;
    if (!one_start({self, QStringLiteral("--child"), QStringLiteral("tarvel")}, QStringLiteral("tarvel"), environment,
                   tarvel))
      return 1;
  }
  clocksim.terminate();
  clocksim.waitForFinished(3000);

  auto report = [](const char* name, const Figures& f) {
    std::vector<double> kb(f.kilobytes.begin(), f.kilobytes.end());
    std::printf("%-22s start to shown: median %7.1f ms, best %7.1f ms; resident after start: median %6.0f KiB\n", name,
                median(f.milliseconds), *std::min_element(f.milliseconds.begin(), f.milliseconds.end()), median(kb));
  };
  std::printf("startup_bench: %d starts each on the %s platform\n", runs, qPrintable(platform));
  std::printf("floor: %s\n", qPrintable(floor_name));
  report("floor", plain);
  report("Tarvel", tarvel);
  std::vector<double> plain_kb(plain.kilobytes.begin(), plain.kilobytes.end());
  std::vector<double> tarvel_kb(tarvel.kilobytes.begin(), tarvel.kilobytes.end());
  std::printf("%-22s %+7.1f ms, %+6.0f KiB over the floor: %.2fx its time, %.2fx its memory\n", "Tarvel",
              median(tarvel.milliseconds) - median(plain.milliseconds), median(tarvel_kb) - median(plain_kb),
              median(tarvel.milliseconds) / median(plain.milliseconds), median(tarvel_kb) / median(plain_kb));
  return 0;
}
