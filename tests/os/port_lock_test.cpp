// Serial port lock files, with real files: where Qt keeps them, what a lock
// file says, and the serial port opened past another program's lock.
//
// The lock directory is Qt's own (system-wide, /var/lock here) and Qt gives
// no way to move it, so the port tests put their lock files there, named
// after the test's own pseudo-terminal (LCK..pts_N) so that nothing else is
// touched, and remove them at the end.
#include "os/port_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/failure.h"
#include "devices/qt_serial_port.h"
#include "support/child_process.h"
#include "support/link_fixture.h"
#include "support/lock_holder.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"
#include "support/unprivileged_child.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using testing::PtyPair;

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::string first_line(const std::string& path) { return testing::first_line_of(path); }
std::string my_user() { return testing::user_name_of(::geteuid()); }

// A process that ran and has ended: its number names no process now.
pid_t gone_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// A `sleep` that runs for the test, as another program holding the port would.
class SleepingChild {
 public:
  SleepingChild() {
    pid_ = ::fork();
    if (pid_ == 0) testing::run_program({"sleep", "600"});
    // Running as sleep once the exec is done.
    testing::pump_until([this] { return first_line("/proc/" + std::to_string(pid_) + "/comm") == "sleep"; });
  }
  ~SleepingChild() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// The lock file that Qt takes for the test's pseudo-terminal, removed at the end.
class LockFileOf {
 public:
  explicit LockFileOf(const PtyPair& pty) : path_(port_lock_file(pty.slave_path())) {}
  ~LockFileOf() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  const std::string& path() const { return path_; }
  void write(const std::string& text) const { write_file(path_, text); }

 private:
  std::string path_;
};

// Qt's own lock file of a program: number, program, host, machine, boot.
std::string qt_lock_text(pid_t pid, const std::string& boot) {
  return std::to_string(pid) + "\nTarvel\n" + "somehost\n" + first_line("/etc/machine-id") + "\n" + boot + "\n";
}

std::string this_boot() { return first_line("/proc/sys/kernel/random/boot_id"); }

TEST(PortLockFile, IsTheFileQtTakesWhileThePortIsOpen) {
  PtyPair pty;
  const std::string lock = port_lock_file(pty.slave_path());
  ASSERT_FALSE(lock.empty());
  // /dev/pts/N: LCK..pts_N.
  const std::string name = pty.slave_path().substr(5);
  EXPECT_EQ(std::filesystem::path(lock).filename().string(), "LCK.." + name.substr(0, 3) + "_" + name.substr(4));
  {
    QtSerialPort port([&](int) { return pty.slave_path(); });
    port.open();
    ASSERT_TRUE(std::filesystem::exists(lock)) << lock;
    EXPECT_EQ(first_line(lock), std::to_string(::getpid()));
    EXPECT_EQ(read_port_lock(lock).holder, PortLock::Holder::running);
  }
  EXPECT_FALSE(std::filesystem::exists(lock)) << "Qt removes its lock file when the port closes";
}

// What lock files in the forms that serial programs write say.
TEST(ReadPortLock, TellsWhichProcessALockFileNamesAndWhetherItRuns) {
  SleepingChild sleeper;
  const std::string live = std::to_string(sleeper.pid());
  const pid_t gone = gone_pid();
  const struct {
    const char* name;
    std::string text;
    PortLock::Holder holder;
    pid_t pid;
  } cases[] = {
      {"uucp, padded", "      " + live + "\n", PortLock::Holder::running, sleeper.pid()},
      {"minicom", live + " minicom " + my_user() + "\n", PortLock::Holder::running, sleeper.pid()},
      {"Qt", qt_lock_text(sleeper.pid(), this_boot()), PortLock::Holder::running, sleeper.pid()},
      {"Qt, before a reboot", qt_lock_text(sleeper.pid(), "00000000-0000-0000-0000-000000000000"),
       PortLock::Holder::gone, sleeper.pid()},
      {"uucp, process gone", "      " + std::to_string(gone) + "\n", PortLock::Holder::gone, gone},
      {"Qt, process gone", qt_lock_text(gone, this_boot()), PortLock::Holder::gone, gone},
      {"garbled", "garbage\n", PortLock::Holder::unnamed, 0},
      {"empty", "", PortLock::Holder::unnamed, 0},
      {"zero", "0\n", PortLock::Holder::unnamed, 0},
      {"negative", "-12\n", PortLock::Holder::unnamed, 0},
      {"number and junk", live + "x\n", PortLock::Holder::unnamed, 0},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("LCK..ttyUSB0");
    write_file(path, c.text);
    const PortLock lock = read_port_lock(path);
    EXPECT_EQ(lock.path, path);
    EXPECT_EQ(lock.holder, c.holder);
    EXPECT_EQ(lock.pid, c.pid);
    EXPECT_EQ(lock.user, my_user());
    EXPECT_EQ(lock.command, c.holder == PortLock::Holder::running ? "sleep" : "");
  }
  EXPECT_EQ(read_port_lock(dir.file("LCK..ttyUSB9")).holder, PortLock::Holder::none);
}

// The serial port opened past a lock file in Qt's lock directory.
class PortPastALock : public ::testing::Test {
 protected:
  PtyPair pty;
  LockFileOf lock{pty};
  std::vector<std::string> notices;
  QtSerialPort port{[this](int) { return pty.slave_path(); }};

  void SetUp() override {
    ASSERT_FALSE(lock.path().empty());
    port.on_notice = [this](const std::string& text) { notices.push_back(text); };
    port.set_port_number(1);
  }

  std::string name() const { return "Com1 (" + pty.slave_path() + ")"; }

  // The failure of the open, or "opened".
  std::string open() {
    try {
      port.open();
      return "opened";
    } catch (const Failure& failure) {
      return failure.description();
    }
  }
};

TEST_F(PortPastALock, StaleLockOfAGoneProcessIsRemovedTheOpenGoesOnAndTheUserIsTold) {
  const pid_t gone = gone_pid();
  lock.write(qt_lock_text(gone, this_boot()));

  EXPECT_EQ(open(), "opened");
  EXPECT_TRUE(port.is_open());
  EXPECT_EQ(first_line(lock.path()), std::to_string(::getpid())) << "the lock is the port's own now";
  EXPECT_EQ(notices, std::vector<std::string>{name() + ": removed the lock file " + lock.path() + " left by pid " +
                                              std::to_string(gone) + ", user " + my_user() + ", which no longer runs"});
}

// Qt by itself takes over both of these: a padded number names no Qt
// program, and it holds any lock older than half a minute stale.
TEST_F(PortPastALock, LockOfARunningProgramKeepsThePortClosedAndNamesTheProgram) {
  SleepingChild sleeper;
  const std::string pid = std::to_string(sleeper.pid());
  const struct {
    const char* name;
    std::string text;
    std::chrono::seconds age;
  } cases[] = {
      {"uucp, padded", "      " + pid + "\n", 0s},
      {"minicom, a minute old", pid + " minicom " + my_user() + "\n", 60s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lock.write(c.text);
    std::filesystem::last_write_time(lock.path(), std::filesystem::file_time_type::clock::now() - c.age);

    EXPECT_EQ(open(), name() + ": the port is in use by sleep (pid " + pid + ", user " + my_user() +
                          "), which holds the lock file " + lock.path());
    EXPECT_FALSE(port.is_open());
    EXPECT_FALSE(pty.slave_in_use()) << "the device itself was not opened";
    EXPECT_EQ(read_file(lock.path()), c.text);
    EXPECT_TRUE(notices.empty());
  }
}

TEST_F(PortPastALock, LockThatNamesNoProcessIsNamedWithTheCommandThatRemovesIt) {
  for (const std::string text : {"garbage\n", ""}) {
    SCOPED_TRACE(text);
    lock.write(text);
    EXPECT_EQ(open(), name() + ": the port is locked by " + lock.path() +
                          ", which does not say which program holds it. If no other program uses the port, remove "
                          "it, then choose the port again: rm " +
                          lock.path());
    EXPECT_FALSE(port.is_open());
    EXPECT_EQ(read_file(lock.path()), text) << "a lock that names nobody is left to the user";
  }
}

// Another user's stale lock in the sticky lock directory: only root may
// remove it, so the user is given the command. The open runs as user nobody
// in a child; the lock file is root's.
TEST_F(PortPastALock, StaleLockTheUserMayNotRemoveIsNamedWithSudoRm) {
  const pid_t gone = gone_pid();
  const std::string text = qt_lock_text(gone, this_boot());
  lock.write(text);
  const std::string device = pty.slave_path();

  const testing::ChildOutcome child = testing::run_as_nobody([&] {
    QtSerialPort as_nobody([&](int) { return device; });
    as_nobody.set_port_number(1);
    try {
      as_nobody.open();
      return std::string("opened");
    } catch (const Failure& failure) {
      return failure.description();
    }
  });
  if (!child.ran) GTEST_SKIP() << child.why_not_run;

  struct stat file {};
  ASSERT_EQ(::stat(lock.path().c_str(), &file), 0);
  EXPECT_EQ(child.output, name() + ": the port is locked by " + lock.path() + ", left by pid " + std::to_string(gone) +
                              ", user " + testing::user_name_of(file.st_uid) +
                              ", which no longer runs; Tarvel may not remove that file. Remove it, then choose the "
                              "port again: sudo rm " +
                              lock.path());
  EXPECT_EQ(read_file(lock.path()), text);
}

}  // namespace
}  // namespace tarvel
