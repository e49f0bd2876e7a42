// The settings store on a disk that is full or mounted read-only. Each test
// mounts a tiny file system of its own over its temporary folder, inside a
// mount namespace of its own, so nothing outside the test sees it; where the
// system does not allow that (not root, no namespaces), the tests are skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "core/failure.h"
#include "devices/ini_file_store.h"
#include "support/failure_matchers.h"
#include "support/temp_config.h"

namespace tarvel {
namespace {

class SmallDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // Mounting needs root (CAP_SYS_ADMIN); run the tests as root to have them.
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root; these tests run only as root";
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      GTEST_SKIP() << "no mount namespace here (" << std::strerror(errno)
                   << "); a container may need CAP_SYS_ADMIN for these tests";
    }
    if (::mount("tarvel-test", config.dir().c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
      GTEST_SKIP() << "cannot mount a small file system (" << std::strerror(errno)
                   << "); a container may need CAP_SYS_ADMIN for these tests";
    }
    mounted = true;
    config.write_file(testing::settings_lines({{Setting::TZ, "26"}}));
  }
  void TearDown() override {
    if (mounted) ::umount2(config.dir().c_str(), MNT_DETACH);
  }

  // Fills the file system up to its last byte.
  void fill() {
    const int fd = ::open((config.dir() + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, ENOSPC);
    ::close(fd);
  }

  void expect_failure_naming(IniFileStore& store, const std::string& reason) {
    EXPECT_THAT([&] { store.save_setting("Startup", "UpdatePeriod", "7"); },
                testing::ThrowsFailure(
                    ::testing::AllOf(::testing::HasSubstr(config.settings_path()), ::testing::HasSubstr(reason))));
  }

  testing::TempConfig config;
  bool mounted = false;
};

TEST_F(SmallDisk, FullDiskFailsPlainlyKeepsTheFileAndRecoversWhenSpaceComesBack) {
  IniFileStore store(config.settings_path());
  fill();
  expect_failure_naming(store, "no space left on device");
  EXPECT_EQ(config.read_file(), "[Startup]\nTZ=26\n");

  ::unlink((config.dir() + "/filler").c_str());
  store.save_setting("Startup", "Enabled", "0");
  IniFileStore later(config.settings_path());
  EXPECT_EQ(later.get_setting("Startup", "Enabled", "1"), "0");
  EXPECT_EQ(later.get_setting("Startup", "UpdatePeriod", "10"), "7");
  EXPECT_EQ(later.get_setting("Startup", "TZ", "24"), "26");
}

TEST_F(SmallDisk, ReadOnlyDiskFailsPlainlyAndKeepsTheFile) {
  ASSERT_EQ(::mount(nullptr, config.dir().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
      << std::strerror(errno);
  IniFileStore store(config.settings_path());
  EXPECT_EQ(store.get_setting("Startup", "TZ", "24"), "26");
  expect_failure_naming(store, "read-only file system");
  EXPECT_EQ(config.read_file(), "[Startup]\nTZ=26\n");
}

}  // namespace
}  // namespace tarvel
