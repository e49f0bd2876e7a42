// One Tarvel per settings file, whatever path leads to it: the lock that
// decides it, taken twice in one process (an flock conflicts between two
// opens of one file even there) on two names of one settings file, and in
// runtime folders Tarvel cannot use. Each case: exactly one holds it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "program/instance_lock.h"
#include "support/scoped_variable.h"
#include "support/temp_dir.h"
#include "support/unprivileged_child.h"

namespace tarvel::testing {
namespace {

namespace fs = std::filesystem;

// Two names for the settings file, made in `dir`: the first start's and
// the second's.
struct NamesCase {
  const char* name;
  std::function<std::pair<std::string, std::string>(const TempDir& dir)> names;
  bool one_file;
};

void PrintTo(const NamesCase& c, std::ostream* os) { *os << c.name; }

std::string made_file(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "[Startup]\nQorcomm=1\n";
  return path;
}

class OneTarvelPerFile : public ::testing::TestWithParam<NamesCase> {};

TEST_P(OneTarvelPerFile, ExactlyOneHoldsTheLock) {
  TempDir dir;
  const std::string runtime = dir.file("runtime");
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  ScopedVariable variable("XDG_RUNTIME_DIR", runtime.c_str());
  const auto [first_name, second_name] = GetParam().names(dir);

  auto first = std::make_unique<InstanceLock>(resolved_settings_path(first_name));
  InstanceLock second(resolved_settings_path(second_name));
  EXPECT_EQ(first->refusal(), "");
  EXPECT_EQ(second.refusal(), "");
  EXPECT_EQ(first->folder(), runtime);
  EXPECT_TRUE(first->held());
  EXPECT_EQ(second.held(), !GetParam().one_file) << first->settings_path() << " and " << second.settings_path();
  // The first one ends: the second takes over.
  first.reset();
  EXPECT_TRUE(second.try_again());
}

INSTANTIATE_TEST_SUITE_P(
    Names, OneTarvelPerFile,
    ::testing::Values(NamesCase{"the_same_path",
                                [](const TempDir& dir) {
                                  const std::string file = made_file(dir.file("config/Tarvel/Tarvel.ini"));
                                  return std::pair(file, file);
                                },
                                true},
                      NamesCase{"a_dangling_link_and_its_target",
                                [](const TempDir& dir) {
                                  // A dotfiles folder before the first save: the target is not there yet.
                                  fs::create_directories(dir.file("dotfiles"));
                                  fs::create_directories(dir.file("config/Tarvel"));
                                  fs::create_symlink("../../dotfiles/Tarvel.ini", dir.file("config/Tarvel/Tarvel.ini"));
                                  return std::pair(dir.file("config/Tarvel/Tarvel.ini"),
                                                   dir.file("dotfiles/Tarvel.ini"));
                                },
                                true},
                      NamesCase{"a_chain_of_links_and_the_file",
                                [](const TempDir& dir) {
                                  const std::string file = made_file(dir.file("real/Tarvel.ini"));
                                  fs::create_symlink(file, dir.file("one.ini"));
                                  fs::create_symlink("one.ini", dir.file("two.ini"));
                                  return std::pair(dir.file("two.ini"), file);
                                },
                                true},
                      NamesCase{"home_through_a_link",
                                [](const TempDir& dir) {
                                  const std::string file = made_file(dir.file("home/alice/.config/Tarvel/Tarvel.ini"));
                                  fs::create_symlink(dir.file("home/alice"), dir.file("alice"));
                                  return std::pair(dir.file("alice/.config/Tarvel/Tarvel.ini"), file);
                                },
                                true},
                      NamesCase{"dots_after_a_linked_folder",
                                [](const TempDir& dir) {
                                  // ".." after a link leaves the link's target, as the system reads it.
                                  const std::string file = made_file(dir.file("deep/etc/Tarvel.ini"));
                                  fs::create_directories(dir.file("deep/conf"));
                                  fs::create_symlink(dir.file("deep/conf"), dir.file("conf"));
                                  return std::pair(dir.file("conf/../etc/Tarvel.ini"), file);
                                },
                                true},
                      NamesCase{"dots_through_a_linked_folder_read_as_the_system_does",
                                [](const TempDir& dir) {
                                  const std::string file = made_file(dir.file("deep/etc/Tarvel.ini"));
                                  fs::create_directories(dir.file("deep/conf"));
                                  fs::create_symlink(dir.file("deep/conf"), dir.file("conf"));
                                  // The link in the file's name, relative, with "..": from the link's own folder.
                                  fs::create_symlink("../etc/Tarvel.ini", dir.file("deep/conf/Tarvel.ini"));
                                  return std::pair(dir.file("conf/Tarvel.ini"), file);
                                },
                                true},
                      NamesCase{"two_files_in_one_folder",
                                [](const TempDir& dir) {
                                  return std::pair(made_file(dir.file("etc/a.ini")), made_file(dir.file("etc/b.ini")));
                                },
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OneTarvelPerFile, TheLockGoesWithTheTarvelThatHeldIt) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_all);
  ScopedVariable variable("XDG_RUNTIME_DIR", dir.path().c_str());
  std::string lock_path;
  {
    InstanceLock lock(dir.file("Tarvel.ini"));
    ASSERT_TRUE(lock.held());
    lock_path = lock.lock_path();
    EXPECT_TRUE(fs::exists(lock_path));
  }
  EXPECT_FALSE(fs::exists(lock_path));
}

// A runtime folder Tarvel cannot use, as user nobody with a /tmp of its own:
// both starts fall back to the same private folder, and one holds the lock.
struct RuntimeCase {
  const char* name;
  // Makes /tmp/runtime as root, for nobody.
  std::function<void()> make;
  const char* told;
};

void PrintTo(const RuntimeCase& c, std::ostream* os) { *os << c.name; }

class UnusableRuntimeFolder : public ::testing::TestWithParam<RuntimeCase> {};

void make_runtime(uid_t owner, mode_t mode) {
  fs::create_directory("/tmp/runtime");
  if (::chown("/tmp/runtime", owner, owner) != 0 || ::chmod("/tmp/runtime", mode) != 0)
    throw std::runtime_error("could not make /tmp/runtime");
}

TEST_P(UnusableRuntimeFolder, GivesAPrivateFallbackNeverNoCheck) {
  const ChildOutcome child = run_as_nobody_with_private_tmp(GetParam().make, [] {
    ::setenv("XDG_RUNTIME_DIR", "/tmp/runtime", 1);
    InstanceLock first("/tmp/Tarvel.ini");
    InstanceLock second("/tmp/Tarvel.ini");
    struct stat folder {};
    ::stat("/tmp/tarvel-65534", &folder);
    return std::string(first.held() ? "first" : "") + (second.held() ? "second" : "") + "|" + first.folder() + "|" +
           std::to_string(folder.st_mode & 0777) + "|" + first.notice() + first.refusal() + "|" +
           ::getenv("XDG_RUNTIME_DIR");
  });
  if (!child.ran) GTEST_SKIP() << child.why_not_run;
  EXPECT_EQ(child.output.substr(0, child.output.find('|')), "first") << child.output;
  EXPECT_NE(child.output.find("|/tmp/tarvel-65534|448|"), std::string::npos) << child.output;  // 0700
  EXPECT_NE(child.output.find("XDG_RUNTIME_DIR names /tmp/runtime, which Tarvel cannot use for its lock (" +
                              std::string(GetParam().told) + "); it keeps it in /tmp/tarvel-65534 instead."),
            std::string::npos)
      << child.output;
  // Qt looks there too, and says nothing.
  EXPECT_EQ(child.output.substr(child.output.rfind('|') + 1), "/tmp/tarvel-65534");
}

INSTANTIATE_TEST_SUITE_P(Folders, UnusableRuntimeFolder,
                         ::testing::Values(RuntimeCase{"read_only", [] { make_runtime(65534, 0500); },
                                                       "Tarvel may not write to it (permission denied)"},
                                           RuntimeCase{"another_users", [] { make_runtime(0, 0700); },
                                                       "it belongs to user root (uid 0)"},
                                           RuntimeCase{"open_to_others", [] { make_runtime(65534, 0777); },
                                                       "its mode is 0777, so others may enter it (it must be 0700)"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another user made Tarvel's fallback folder first: Tarvel does not start
// (never "without the check") and says whose it is.
TEST(UnusableRuntimeFolder, AFallbackSquattedByAnotherUserIsRefusedAndTold) {
  const ChildOutcome child = run_as_nobody_with_private_tmp(
      [] {
        fs::create_directory("/tmp/tarvel-65534");
        ::chmod("/tmp/tarvel-65534", 0777);
      },
      [] {
        ::unsetenv("XDG_RUNTIME_DIR");
        InstanceLock lock("/tmp/Tarvel.ini");
        return std::string(lock.held() ? "held|" : "not held|") + lock.refusal();
      });
  if (!child.ran) GTEST_SKIP() << child.why_not_run;
  EXPECT_EQ(child.output.rfind("not held|", 0), 0u) << child.output;
  EXPECT_NE(
      child.output.find("in /tmp/tarvel-65534, but that is no folder of its own: it belongs to user root (uid 0)"),
      std::string::npos)
      << child.output;
  EXPECT_NE(child.output.find("so Tarvel does not start. Remove it (sudo rm -r /tmp/tarvel-65534)"), std::string::npos)
      << child.output;
}

// /dev/stdin on a pipe leads to no file: its name stays as given. On a
// file, it is that file's name.
TEST(ResolvedSettingsPath, StandardInputIsTheFileItReadsOrStaysAsGiven) {
  TempDir dir;
  const std::string file = made_file(dir.file("Tarvel.ini"));
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const int saved = ::dup(0);
  ::dup2(ends[0], 0);
  EXPECT_EQ(resolved_settings_path("/dev/stdin"), "/dev/stdin");
  const int opened = ::open(file.c_str(), O_RDONLY);
  ::dup2(opened, 0);
  EXPECT_EQ(resolved_settings_path("/dev/stdin"), file);
  ::dup2(saved, 0);
  for (const int fd : {saved, opened, ends[0], ends[1]}) ::close(fd);
}

}  // namespace
}  // namespace tarvel::testing
