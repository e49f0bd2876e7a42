// Serial port lock files, with real files: the port's own, what a lock
// file says, what stands under a lock file's name in its place, and the
// serial port opened past another program's lock.
//
// Each test keeps its lock files in a lock folder of its own, world writable
// and sticky as /run/lock is, named after the test's own pseudo-terminal
// (LCK..pts_N).
#include "os/port_lock.h"

#include <fcntl.h>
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
#include "support/lock_intruders.h"
#include "support/open_watch.h"
#include "support/process_figures.h"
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

// A lock folder of the test's own, world writable and sticky as /run/lock.
class LockFolder {
 public:
  LockFolder() { std::filesystem::permissions(dir_.path(), std::filesystem::perms(01777)); }
  const std::string& path() const { return dir_.path(); }

 private:
  testing::TempDir dir_;
};

// The lock file of the test's pseudo-terminal in that folder.
class LockFileOf {
 public:
  LockFileOf(const PtyPair& pty, const LockFolder& folder) : path_(port_lock_file(pty.slave_path(), folder.path())) {}
  const std::string& path() const { return path_; }
  void write(const std::string& text) const { write_file(path_, text); }

 private:
  std::string path_;
};

// This process's number as serial programs write it: ten characters.
std::string padded_pid() {
  char text[16];
  std::snprintf(text, sizeof text, "%10d", static_cast<int>(::getpid()));
  return text;
}

// Qt's own lock file of a program: number, program, host, machine, boot.
std::string qt_lock_text(pid_t pid, const std::string& boot) {
  return std::to_string(pid) + "\nTarvel\n" + "somehost\n" + first_line("/etc/machine-id") + "\n" + boot + "\n";
}

std::string this_boot() { return first_line("/proc/sys/kernel/random/boot_id"); }

TEST(PortLockFile, IsThePortsOwnWhileItIsOpenAndGoesWithTheClose) {
  PtyPair pty;
  LockFolder folder;
  const std::string lock = port_lock_file(pty.slave_path(), folder.path());
  // /dev/pts/N: LCK..pts_N.
  const std::string name = pty.slave_path().substr(5);
  EXPECT_EQ(lock, folder.path() + "/LCK.." + name.substr(0, 3) + "_" + name.substr(4));
  EXPECT_EQ(port_lock_file("/dev/ttyUSB0"), "/var/lock/LCK..ttyUSB0");
  {
    QtSerialPort port([&](int) { return pty.slave_path(); });
    port.set_lock_folder(folder.path());
    port.open();
    ASSERT_TRUE(std::filesystem::exists(lock)) << lock;
    EXPECT_EQ(first_line(lock), padded_pid());
    EXPECT_EQ(read_file(lock), padded_pid() + "\n") << "ten characters and a newline";
    struct stat file {};
    ASSERT_EQ(::lstat(lock.c_str(), &file), 0);
    EXPECT_TRUE(S_ISREG(file.st_mode));
    EXPECT_EQ(file.st_mode & 0777, 0644u) << "readable by other programs";
    EXPECT_EQ(read_port_lock(lock).holder, PortLock::Holder::running);
  }
  EXPECT_FALSE(std::filesystem::exists(lock)) << "the port removes its lock file when it closes";
}

// The port removes its own lock file only: one that was put in its place
// while the port was open stays.
TEST(PortLockFile, TheCloseLeavesAFilePutInPlaceOfThePortsOwn) {
  PtyPair pty;
  LockFolder folder;
  const std::string lock = port_lock_file(pty.slave_path(), folder.path());
  QtSerialPort port([&](int) { return pty.slave_path(); });
  port.set_lock_folder(folder.path());
  port.open();
  const std::string other = folder.path() + "/other";
  write_file(other, "   4194000\n");
  std::filesystem::rename(other, lock);
  port.close();
  EXPECT_EQ(read_file(lock), "   4194000\n");
}

// A lock folder that takes no lock file (missing, or not this user's to
// write): the port opens all the same, and says so once.
TEST(PortLockFile, AFolderThatTakesNoLockOpensThePortAndIsToldOnce) {
  PtyPair pty;
  testing::TempDir dir;
  const std::string missing = dir.file("no-such-folder");
  std::vector<std::string> notices;
  QtSerialPort port([&](int) { return pty.slave_path(); });
  port.on_notice = [&](const std::string& text) { notices.push_back(text); };
  port.set_lock_folder(missing);
  for (int k = 0; k < 2; ++k) {
    port.open();
    EXPECT_TRUE(port.is_open());
    port.close();
  }
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "Com1 (" + pty.slave_path() + "): opened without a lock file, since " + missing +
                            " takes none (no such file or directory); other serial programs cannot see that Tarvel "
                            "uses the port.");
}

// What lock files in the forms that serial programs write say.
TEST(ReadPortLock, TellsWhichProcessALockFileNamesAndWhetherItRuns) {
  SleepingChild sleeper;
  const std::string live = std::to_string(sleeper.pid());
  const pid_t gone = gone_pid();
  const std::int32_t binary_live = sleeper.pid();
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
      {"binary", std::string(reinterpret_cast<const char*>(&binary_live), sizeof binary_live),
       PortLock::Holder::running, sleeper.pid()},
      {"Qt, padded to the most a lock file holds", qt_lock_text(sleeper.pid(), this_boot()) + std::string(400, ' '),
       PortLock::Holder::running, sleeper.pid()},
      {"a byte more than a lock file holds", live + "\n" + std::string(kLockFileMostBytes - live.size(), ' '),
       PortLock::Holder::too_big, 0},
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

// Whatever else stands under a lock file's name is named for what it is,
// and only looked at: neither it nor a link's target is opened (an open of
// a FIFO would wait for a writer), and no more is read than a lock file
// holds.
TEST(ReadPortLock, WhatIsNoLockFileIsNamedWithoutBeingOpenedOrReadWhole) {
  for (const auto& intruder : testing::lock_intruders()) {
    SCOPED_TRACE(intruder.name);
    testing::TempDir dir;
    const std::string path = dir.file("LCK..ttyUSB0");
    const std::string target = dir.file("passwd");
    write_file(target, "root:x:0:0:root:/root:/bin/bash\n");
    intruder.make(path, target);
    testing::OpenWatch watch;
    ASSERT_TRUE(watch.watch(target));
    if (!intruder.may_be_opened) {
      ASSERT_TRUE(watch.watch(path));
    }

    // What reading a lock file of two bytes costs, the owner's name
    // looked up with it.
    const std::string garbled = dir.file("LCK..ttyUSB1");
    write_file(garbled, "x\n");
    long long read_before = testing::bytes_read("/proc/thread-self/io");
    ASSERT_EQ(read_port_lock(garbled).holder, PortLock::Holder::unnamed);
    const long long read_for_two_bytes = testing::bytes_read("/proc/thread-self/io") - read_before;

    read_before = testing::bytes_read("/proc/thread-self/io");
    const PortLock lock = read_port_lock(path);
    EXPECT_LE(testing::bytes_read("/proc/thread-self/io") - read_before,
              read_for_two_bytes - 2 + kLockFileMostBytes + 1);
    const std::string refusal = port_lock_refusal("Com1", lock);
    EXPECT_EQ(refusal.rfind("Com1: the port is locked by " + path + intruder.named, 0), 0u) << refusal;
    EXPECT_EQ(lock.user, my_user());
    EXPECT_EQ(lock.pid, 0);
    EXPECT_EQ(watch.opened(), std::vector<std::string>{});
    EXPECT_EQ(read_file(target), "root:x:0:0:root:/root:/bin/bash\n");
  }
}

// The serial port opened past a lock file in the test's lock folder.
class PortPastALock : public ::testing::Test {
 protected:
  PtyPair pty;
  LockFolder folder;
  LockFileOf lock{pty, folder};
  std::vector<std::string> notices;
  QtSerialPort port{[this](int) { return pty.slave_path(); }};

  void SetUp() override {
    port.on_notice = [this](const std::string& text) { notices.push_back(text); };
    port.set_lock_folder(folder.path());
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
  EXPECT_EQ(first_line(lock.path()), padded_pid()) << "the lock is the port's own now";
  EXPECT_EQ(notices, std::vector<std::string>{name() + ": removed the lock file " + lock.path() + " left by pid " +
                                              std::to_string(gone) + ", user " + my_user() + ", which no longer runs"});
}

// Qt took over both of these by itself: a padded number names no Qt
// program, and it held any lock older than half a minute stale.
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

// A FIFO, a huge file, a link, a folder or a socket under the lock file's
// name keeps the port closed and is named for what it is; it stays as it
// was, a link's target is never opened, and the open does not wait.
TEST_F(PortPastALock, WhatIsNoLockFileKeepsThePortClosedAndIsNamed) {
  testing::TempDir dir;
  const std::string target = dir.file("passwd");
  write_file(target, "root:x:0:0:root:/root:/bin/bash\n");
  for (const auto& intruder : testing::lock_intruders()) {
    SCOPED_TRACE(intruder.name);
    std::filesystem::remove_all(lock.path());
    intruder.make(lock.path(), target);
    struct stat before {};
    ASSERT_EQ(::lstat(lock.path().c_str(), &before), 0);
    testing::OpenWatch watch;
    ASSERT_TRUE(watch.watch(target));

    const std::string remove = std::string(intruder.name) == "folder" ? "rmdir " : "rm ";
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_EQ(open(), name() + ": the port is locked by " + lock.path() + intruder.named + " (made by user " +
                            my_user() +
                            "); Tarvel leaves it alone. If no other program uses the port, remove it, then choose "
                            "the port again: " +
                            remove + lock.path());
    }
    EXPECT_FALSE(port.is_open());
    EXPECT_FALSE(pty.slave_in_use()) << "the device itself was not opened";
    struct stat after {};
    ASSERT_EQ(::lstat(lock.path().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(watch.opened(), std::vector<std::string>{});
    EXPECT_EQ(read_file(target), "root:x:0:0:root:/root:/bin/bash\n");
    EXPECT_TRUE(notices.empty());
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
    as_nobody.set_lock_folder(folder.path());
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
