// The serial port of the real program, headless, against what the world
// can put in its way: whatever another local user leaves under the port's
// lock file name in a shared lock folder, a flood on the line, and a device
// that appears only after the start. Each run has a lock folder of its own,
// world writable and sticky as /run/lock is, named in its settings
// ([Ports] LockFolder).
//
// Tarvel holds the real system clock: this check runs only through
// scripts/without_sys_time.sh (no right to set the clock), and its settings
// leave clock updates off as well.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "clocksim/line_device.h"
#include "os/port_lock.h"
#include "support/build_paths.h"
#include "support/lock_holder.h"
#include "support/lock_intruders.h"
#include "support/open_watch.h"
#include "support/process_figures.h"
#include "support/temp_config.h"
#include "support/temp_dir.h"

namespace tarvel::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kFrame = "12-16-26  LOC 10:00:01\r";

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Writes to the line without blocking for longer than `patience`; false
// when the line took none of it for that long (nobody reads it).
bool write_line(int fd, const std::string& bytes, std::chrono::milliseconds patience = 5s) {
  std::size_t done = 0;
  auto taken_at = Clock::now();
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      taken_at = Clock::now();
      continue;
    }
    if (Clock::now() - taken_at > patience) return false;
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, 10);
  }
  return true;
}

// The real program, headless, its standard error taken as it comes.
class HeadlessRun {
 public:
  HeadlessRun(const std::string& settings, const std::string& folder, const QStringList& wrapper = {})
      : wrapped_(!wrapper.isEmpty()) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      environment.remove(QString::fromLatin1(name));
    const std::string runtime = folder + "/runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(folder));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(folder));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime));
    // LeakSanitizer cannot work under a tracer (strace) and fails the run
    // at its end: under one, the sanitizers' build leaves leaks unchecked.
    if (wrapped_) {
      const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
      environment.insert(QStringLiteral("ASAN_OPTIONS"),
                         asan.isEmpty() ? QStringLiteral("detect_leaks=0") : asan + QStringLiteral(":detect_leaks=0"));
    }
    process_.setProcessEnvironment(environment);
    process_.setReadChannel(QProcess::StandardError);
    QStringList arguments = wrapper;
    arguments << QString::fromStdString(tarvel_program()) << QStringLiteral("--headless") << QStringLiteral("--config")
              << QString::fromStdString(settings);
    const QString program = arguments.takeFirst();
    started_ = Clock::now();
    process_.start(program, arguments);
  }
  ~HeadlessRun() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  // How long after `since` standard error came to hold `text`; none when it
  // did not within `timeout`.
  std::optional<Clock::duration> time_until(const std::string& text, Clock::time_point since,
                                            std::chrono::milliseconds timeout = 10s) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      said_ += process_.readAllStandardError().toStdString();
      if (said_.find(text) != std::string::npos) return Clock::now() - since;
      if (Clock::now() >= deadline || process_.state() == QProcess::NotRunning) return std::nullopt;
      process_.waitForReadyRead(20);
    }
  }
  std::optional<Clock::duration> time_until(const std::string& text) { return time_until(text, started_); }
  // Sends SIGTERM to Tarvel (not to the program it runs under); how long it
  // took to end, none when it did not within 10 s.
  std::optional<Clock::duration> stop() {
    const auto sent = Clock::now();
    ::kill(tarvel_pid(), SIGTERM);
    if (!process_.waitForFinished(10000)) return std::nullopt;
    said_ += process_.readAllStandardError().toStdString();
    return Clock::now() - sent;
  }
  int status() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }
  const std::string& said() const { return said_; }
  pid_t pid() const { return static_cast<pid_t>(process_.processId()); }

 private:
  pid_t tarvel_pid() const {
    if (!wrapped_) return pid();
    std::ifstream children("/proc/" + std::to_string(pid()) + "/task/" + std::to_string(pid()) + "/children");
    pid_t child = -1;
    children >> child;
    return child;
  }

  const bool wrapped_;
  QProcess process_;
  Clock::time_point started_;
  std::string said_;
};

long long milliseconds(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

// A settings file with Com1 on `device`, the lock folder given, and clock
// updates off.
class PortCheck : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::permissions(locks.path(), std::filesystem::perms(01777)); }

  void write_settings(const std::string& device) const {
    std::ofstream(settings()) << "[Ports]\nCom1=" << device << "\nLockFolder=" << locks.path() << "\n\n"
                              << settings_lines({{Setting::Enabled, "0"}, {Setting::Qorcomm, "1"}});
  }
  std::string settings() const { return folder.file("Tarvel.ini"); }

  TempDir folder;
  TempDir locks;
  clocksim::LineDevice line = clocksim::LineDevice::open_pty();
};

// A FIFO, an 8 GB sparse file, a link to a file of the test's, a folder and
// a socket as the port's lock file: Tarvel says so at once and leaves the
// port closed, the thing as it was and the link's target unopened, and a
// stop signal ends it at once.
TEST_F(PortCheck, WhatStandsForTheLockFileIsToldAtOnceKeepsThePortClosedAndSigtermEndsIt) {
  write_settings(line.peer_path());
  const std::string lock = port_lock_file(line.peer_path(), locks.path());
  const std::string target = folder.file("passwd");
  for (const auto& intruder : lock_intruders()) {
    SCOPED_TRACE(intruder.name);
    std::ofstream(target) << "root:x:0:0:root:/root:/bin/bash\n";
    std::filesystem::remove_all(lock);
    intruder.make(lock, target);
    OpenWatch watch;
    ASSERT_TRUE(watch.watch(target));
    ASSERT_TRUE(watch.watch(line.peer_path()));
    if (!intruder.may_be_opened) {
      ASSERT_TRUE(watch.watch(lock));
    }

    HeadlessRun tarvel(settings(), folder.path());
    const auto told =
        tarvel.time_until("Com1 (" + line.peer_path() + "): the port is locked by " + lock + intruder.named);
    ASSERT_TRUE(told) << tarvel.said();
    std::printf("%s: told %lld ms after the start\n", intruder.name, milliseconds(*told));
    EXPECT_LT(*told, 1s);
    const auto ended = tarvel.stop();
    ASSERT_TRUE(ended) << tarvel.said();
    std::printf("%s: ended %lld ms after SIGTERM\n", intruder.name, milliseconds(*ended));
    EXPECT_LT(*ended, 1s);
    EXPECT_EQ(tarvel.status(), 0) << tarvel.said();
    EXPECT_EQ(watch.opened(), std::vector<std::string>{});
    EXPECT_EQ(read_all(target), "root:x:0:0:root:/root:/bin/bash\n");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(lock))) << "left where it was";
    EXPECT_FALSE(line.peer_listening()) << "the device itself was never opened";
  }
}

// The same for a link, traced where strace is at hand: no system call of
// Tarvel's opens, creates, truncates or removes the lock file or the file
// the link leads to.
TEST_F(PortCheck, NoSystemCallOpensOrRemovesALinkAsTheLockFileOrItsTarget) {
  if (std::system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  write_settings(line.peer_path());
  const std::string lock = port_lock_file(line.peer_path(), locks.path());
  const std::string target = folder.file("passwd");
  std::ofstream(target) << "root:x:0:0:root:/root:/bin/bash\n";
  std::filesystem::create_symlink(target, lock);
  const std::string trace = folder.file("trace");

  HeadlessRun tarvel(settings(), folder.path(),
                     {QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-e"),
                      QStringLiteral("trace=%file"), QStringLiteral("-o"), QString::fromStdString(trace)});
  ASSERT_TRUE(tarvel.time_until("the port is locked by " + lock + ", which is a symbolic link")) << tarvel.said();
  ASSERT_TRUE(tarvel.stop()) << tarvel.said();
  EXPECT_EQ(tarvel.status(), 0) << tarvel.said();

  std::ifstream calls(trace);
  std::size_t looked_at = 0;
  for (std::string call; std::getline(calls, call);) {
    if (call.find(lock) == std::string::npos && call.find(target) == std::string::npos) continue;
    ++looked_at;
    for (const char* forbidden : {"open(", "openat(", "creat(", "truncate(", "unlink(", "unlinkat(", "rename("})
      EXPECT_EQ(call.find(forbidden), std::string::npos) << call;
  }
  EXPECT_GT(looked_at, 0u) << "the trace shows the lock file looked at";
  EXPECT_EQ(read_all(target), "root:x:0:0:root:/root:/bin/bash\n");
}

// 50 MB of noise as fast as the pseudo-terminal takes it: the first good
// frame after it is received, resident memory comes back, and a stop signal
// in the middle of a second flood ends Tarvel at once.
TEST_F(PortCheck, AFloodOnTheLineNeitherKeepsMemoryNorHoldsOffTheFrameAfterItOrAStop) {
  write_settings(line.peer_path());
  HeadlessRun tarvel(settings(), folder.path());
  ASSERT_TRUE(tarvel.time_until("opened Com1 (" + line.peer_path() + ")")) << tarvel.said();
  const long resident_before = resident_kib("/proc/" + std::to_string(tarvel.pid()) + "/status");

  // Noise without a line's end, so that no frame comes of it.
  std::mt19937 random(11);
  std::string chunk(64 * 1024, ' ');
  auto flood = [&](std::size_t bytes, const std::atomic<bool>& stop) {
    for (std::size_t done = 0; done < bytes && !stop; done += chunk.size()) {
      for (char& c : chunk) c = static_cast<char>(' ' + random() % 90);
      if (!write_line(line.fd(), chunk)) return false;
    }
    return true;
  };
  const std::atomic<bool> never{false};
  ASSERT_TRUE(flood(50u << 20, never)) << tarvel.said();
  ASSERT_TRUE(write_line(line.fd(), kFrame));
  ASSERT_TRUE(tarvel.time_until("receives the time from Com1 (" + line.peer_path() + "): \"12-16-2026     10:00:01\"",
                                Clock::now(), 20s))
      << tarvel.said();
  const long resident_after = resident_kib("/proc/" + std::to_string(tarvel.pid()) + "/status");
  std::printf("resident memory before the flood %ld KiB, after it %ld KiB\n", resident_before, resident_after);
  if (kMemoryFiguresHold) {
    EXPECT_LT(resident_after - resident_before, 10 * 1024);
  }
  EXPECT_NE(tarvel.said().find("more comes in on the line than Tarvel can take"), std::string::npos) << tarvel.said();

  std::atomic<bool> stop_flooding{false};
  std::thread second([&] { flood(50u << 20, stop_flooding); });
  std::this_thread::sleep_for(300ms);  // well into the flood
  const auto ended = tarvel.stop();
  stop_flooding = true;
  second.join();
  ASSERT_TRUE(ended) << tarvel.said();
  std::printf("ended %lld ms after SIGTERM amid a flood\n", milliseconds(*ended));
  EXPECT_LT(*ended, 1s);
  EXPECT_EQ(tarvel.status(), 0) << tarvel.said();
}

// The chosen port's device appears 1 s after the start, as a link to a
// pseudo-terminal: Tarvel says once that it waits, opens the port within a
// second of the device appearing, says so, and receives the time.
TEST_F(PortCheck, ADeviceThatAppearsAfterTheStartIsOpenedWithinASecond) {
  const std::string device = folder.file("ttyUSB0");
  write_settings(device);
  HeadlessRun tarvel(settings(), folder.path());
  const std::string port = "Com1 (" + device + ")";
  ASSERT_TRUE(
      tarvel.time_until("Tarvel waits for the device of " + port + " and opens the port as soon as it appears."))
      << tarvel.said();
  std::this_thread::sleep_for(1s);
  std::filesystem::create_symlink(line.peer_path(), device);
  const auto appeared = Clock::now();
  const auto opened = tarvel.time_until(port + ": the device appeared and the port is open", appeared);
  ASSERT_TRUE(opened) << tarvel.said();
  std::printf("opened %lld ms after the device appeared\n", milliseconds(*opened));
  EXPECT_LT(*opened, 1s);
  ASSERT_TRUE(write_line(line.fd(), kFrame));
  EXPECT_TRUE(tarvel.time_until("receives the time from " + port, Clock::now())) << tarvel.said();
  const std::string said = tarvel.said();
  EXPECT_EQ(said.find("Tarvel waits for the device"), said.rfind("Tarvel waits for the device")) << said;
  ASSERT_TRUE(tarvel.stop());
  EXPECT_EQ(tarvel.status(), 0) << tarvel.said();
}

}  // namespace
}  // namespace tarvel::testing
