// The tarvel program as a service and a command: what systemd hears on its
// notify socket and reads in the journal, "tarvel --list-ports", and the
// network served through two private chronyds. The real program runs
// against tarvel-clocksim on a pseudo-terminal mapped to Com1.
//
// Tarvel holds the real system clock: this check runs only through
// scripts/without_sys_time.sh, and so does every program it starts; each
// chronyd runs with -x and without CAP_SYS_TIME.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "devices/file_contents.h"
#include "support/build_paths.h"
#include "support/clocksim_on_com1.h"
#include "support/notify_listener.h"
#include "support/open_watch.h"
#include "support/private_chronyd.h"
#include "support/temp_config.h"
#include "support/temp_dir.h"

namespace tarvel::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Waits until `done` holds; false when it did not in time.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Tarvel with its standard error in a file, as systemd hands a service the
// journal's stream: a file the test can name by device and inode.
class TarvelService {
 public:
  TarvelService(const QStringList& arguments, QProcessEnvironment environment, const std::string& errors_file)
      : errors_file_(errors_file) {
    std::ofstream(errors_file_).close();
    struct stat info {};
    ::stat(errors_file_.c_str(), &info);
    journal_stream_ = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    environment.insert(QStringLiteral("JOURNAL_STREAM"), QString::fromStdString(journal_stream_));
    process_.setProcessEnvironment(environment);
    process_.setStandardErrorFile(QString::fromStdString(errors_file_), QIODevice::Append);
    process_.start(QString::fromStdString(tarvel_program()), arguments);
  }
  ~TarvelService() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  std::string errors() const { return contents_of(errors_file_); }
  bool says(const std::string& text, std::chrono::milliseconds timeout = 10s) const {
    return eventually([&] { return errors().find(text) != std::string::npos; }, timeout);
  }
  bool stop() {
    process_.terminate();  // SIGTERM, and nothing once the process has ended
    return process_.waitForFinished(5000);
  }
  int status() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }

 private:
  std::string errors_file_;
  std::string journal_stream_;
  QProcess process_;
};

class TarvelAsService : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"home", "runtime", "service"}) std::filesystem::create_directories(folder.file(name));
    std::filesystem::permissions(folder.file("runtime"), std::filesystem::perms::owner_all);
  }

  std::string settings() const { return folder.file("service/Tarvel.ini"); }
  QProcessEnvironment environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS",
                             "NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID", "JOURNAL_STREAM"})
      environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(folder.file("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(folder.file("home")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(folder.file("runtime")));
    return environment;
  }
  QStringList headless() const {
    return {QStringLiteral("--headless"), QStringLiteral("--config"), QString::fromStdString(settings())};
  }

  TempDir folder;
};

// systemd's side of a Type=notify service with WatchdogSec=, and the
// journal: READY once the start-up has run, the status with the port and
// the offset, keep-alives, each line with its priority, a lost port an
// error, STOPPING at the end. "Start at login", ticked for this user, is
// said not to apply.
TEST_F(TarvelAsService, TellsSystemdHowItIsAndTheJournalHowMuchEachLineMatters) {
  auto clocksim = std::make_unique<ClocksimOnCom1>(folder.file("service"));
  ASSERT_TRUE(clocksim->ready()) << "tarvel-clocksim made no pseudo-terminal";
  const std::string com1 = clocksim->com1();
  clocksim->write_settings(settings());
  std::filesystem::create_directories(folder.file("home/autostart"));
  std::ofstream(folder.file("home/autostart/tarvel.desktop")) << "[Desktop Entry]\nType=Application\nExec=tarvel\n";
  NotifyListener systemd(folder.file("notify"));
  QProcessEnvironment environment = this->environment();
  environment.insert(QStringLiteral("NOTIFY_SOCKET"), QString::fromStdString(systemd.address()));
  // A keep-alive every 200 ms.
  environment.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("400000"));

  TarvelService tarvel(headless(), environment, folder.file("journal"));
  const std::string port = "Com1 (" + com1 + ")";
  EXPECT_EQ(systemd.wait_for("READY=1", 10s), "READY=1\nSTATUS=" + port + ": No frame from the master clock yet")
      << tarvel.errors();
  // The opening came before READY.
  EXPECT_NE(tarvel.errors().find("opened " + port), std::string::npos) << tarvel.errors();
  EXPECT_NE(systemd.wait_for("STATUS=" + port + ": PC ", 15s), "") << tarvel.errors();
  EXPECT_TRUE(eventually([&] { return systemd.holding("WATCHDOG=1\nSTATUS=").size() >= 3; }, 5s));

  // The adapter is unplugged.
  clocksim.reset();
  EXPECT_TRUE(tarvel.says("<3>tarvel: ")) << tarvel.errors();
  EXPECT_NE(systemd.wait_for("STATUS=no time: " + port + ": ", 10s), "") << tarvel.errors();

  ASSERT_TRUE(tarvel.stop());
  EXPECT_EQ(tarvel.status(), 0) << tarvel.errors();
  EXPECT_NE(systemd.wait_for("STOPPING=1", 2s), "");

  const std::string journal = tarvel.errors();
  const auto has = [&](const std::string& pattern) {
    return std::regex_search(journal, std::regex(pattern, std::regex::multiline));
  };
  EXPECT_TRUE(has("^<6>tarvel: [-0-9]+ [:.0-9]+ opened Com1 ")) << journal;
  EXPECT_TRUE(has("^<3>tarvel: [-0-9]+ [:.0-9]+ lost Com1 ")) << journal;
  EXPECT_TRUE(has("^<6>tarvel: [-0-9]+ [:.0-9]+ ending on SIGTERM")) << journal;
  EXPECT_TRUE(has("^<6>tarvel: \"Start at login\" is ticked \\(" + folder.file("home/autostart/tarvel.desktop") +
                  "\\): it starts Tarvel with its window when you log in to the desktop, and does not apply"))
      << journal;
  // Every line carries its priority.
  std::istringstream lines(journal);
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(std::regex_match(line, std::regex("<[346]>tarvel: .*"))) << line;
}

// "tarvel --list-ports" lists the device that Com2 is mapped to, reads the
// settings and changes nothing, opens no port.
TEST_F(TarvelAsService, ListPortsNamesTheMappedDeviceAndTouchesNothing) {
  ClocksimOnCom1 clocksim(folder.file("service"));
  ASSERT_TRUE(clocksim.ready());
  std::ofstream(settings()) << "; mine\n[Ports]\nCom2=" << clocksim.com1() << "\n";
  const std::string before = contents_of(settings());
  OpenWatch watch;
  ASSERT_TRUE(watch.watch(clocksim.device()));

  QProcess list;
  list.setProcessEnvironment(environment());
  list.start(QString::fromStdString(tarvel_program()),
             {QStringLiteral("--list-ports"), QStringLiteral("--config"), QString::fromStdString(settings())});
  ASSERT_TRUE(list.waitForFinished(10000));
  const std::string output = list.readAllStandardOutput().toStdString();
  EXPECT_EQ(list.exitCode(), 0) << list.readAllStandardError().toStdString();
  EXPECT_NE(output.find("Serial devices (ComN as " + settings() + " maps them):"), std::string::npos) << output;
  EXPECT_NE(output.find("\n" + clocksim.device() + "\n"), std::string::npos) << output;
  EXPECT_NE(output.find("  Tarvel port:   Com2\n  access:        this user may open it\n"), std::string::npos)
      << output;
  EXPECT_EQ(contents_of(settings()), before);
  EXPECT_EQ(watch.opened(), std::vector<std::string>{});
}

// The network served: Tarvel feeds chronyd A, whose SOCK reference clock is
// selectable and says stratum 1 (the master clock); A serves NTP on
// loopback; chronyd B polls A. B follows A at stratum 2, and A follows the
// master clock, 5 ms ahead of this PC. Both run with -x and without
// CAP_SYS_TIME: neither touches the clock, and each keeps its estimate to
// itself.
TEST_F(TarvelAsService, ChronydServesTheMasterClockToTheNetwork) {
  std::string why_not;
  const std::optional<ChronyTools> tools = find_chrony_tools(why_not);
  if (!tools) GTEST_SKIP() << why_not;
  // A port of this test's own on loopback.
  const int ntp_port = 20000 + ::getpid() % 20000;
  ChronydSetup served;
  served.polling = kOneSampleASecond;
  served.selectable = true;
  served.refclock_options = "stratum 1";
  served.ntp_port = ntp_port;
  PrivateChronyd a(*tools, served);
  ChronydSetup client;
  client.refclocks = false;
  client.more = "server 127.0.0.1 port " + std::to_string(ntp_port) + " minpoll 0 maxpoll 0 iburst\n";
  PrivateChronyd b(*tools, client);

  ClocksimOnCom1 ahead(folder.file("service"), {QStringLiteral("--mark"), QStringLiteral("start"),
                                                QStringLiteral("--offset-ms"), QStringLiteral("5")});
  ASSERT_TRUE(ahead.ready());
  ahead.write_settings(settings(), settings_lines({{Setting::LineDelay, "23.958"}}) +
                                       "[TimeService]\nChronySocket=" + a.sock_path() + "\n");
  TarvelService tarvel(headless(), environment(), folder.file("journal"));
  ASSERT_TRUE(tarvel.says("receives the time from Com1")) << tarvel.errors();

  // A follows the master clock and so holds this PC 5 ms slow; B follows A
  // and holds the same. Each judged by its own estimate of the system
  // clock, which keeps the offset once it follows a source (under -x the
  // source's later samples measure about 0 against chronyd's own clock).
  constexpr double kPcSlow = 5e-3;
  constexpr double kTolerance = 2e-3;
  const auto a_follows = [&] {
    const auto source = a.source(PrivateChronyd::kSockRefid);
    const auto tracking = a.tracking();
    return source && source->state == '*' && tracking.stratum == 2 &&
           std::fabs(tracking.system_clock_slow - kPcSlow) < kTolerance;
  };
  const auto b_follows = [&] {
    const auto source = b.source("127.0.0.1");
    const auto tracking = b.tracking();
    return source && source->state == '*' && source->stratum == 2 && tracking.stratum == 3 &&
           std::fabs(tracking.system_clock_slow - kPcSlow) < kTolerance;
  };
  const auto started = Clock::now();
  const bool followed = eventually([&] { return a_follows() && b_follows(); }, 120s);
  const auto took = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count();
  std::ostringstream seen;
  for (const auto* chronyd : {&a, &b}) {
    const char* name = chronyd == &a ? "A: " : "B: ";
    const auto tracking = chronyd->tracking();
    seen << name << "stratum " << tracking.stratum << ", the PC " << tracking.system_clock_slow * 1e3 << " ms slow\n";
    for (const auto& s : chronyd->sources())
      seen << name << s.state << " " << s.refid << " stratum " << s.stratum << ", last sample "
           << s.measured_offset * 1e3 << " ms\n";
  }
  std::printf("the network follows the master clock after %lld s:\n%s", static_cast<long long>(took),
              seen.str().c_str());
  EXPECT_TRUE(followed) << seen.str() << "A:\n" << a.log() << "B:\n" << b.log() << tarvel.errors();
  ASSERT_TRUE(tarvel.stop());
}

}  // namespace
}  // namespace tarvel::testing
