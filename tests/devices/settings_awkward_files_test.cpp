// The settings store on awkward things at the path of Tarvel.ini: a named
// pipe, a link to /dev/zero, a folder, a huge file, a byte-order mark, the
// user's comments, values QSettings writes in forms of its own, NUL bytes.
// For each: what the store reads, whether the file is kept aside, what the
// user is told, and what the file holds after one save.
//
// Each case runs in a child process that is killed when it takes more than
// 20 seconds or grows beyond 512 MiB, so a store that blocks on a pipe or
// reads a device without end fails the test instead of hanging it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/failure.h"
#include "devices/ini_file_store.h"
#include "file_contents.h"
#include "support/temp_config.h"

namespace tarvel {
namespace {

using namespace std::string_literals;
using testing::contents_of;
using testing::TempConfig;
namespace fs = std::filesystem;

// ---- A child with a deadline and a memory limit ---------------------------

constexpr auto kChildDeadline = std::chrono::seconds(20);
constexpr long long kChildMemoryLimit = 512LL << 20;

long long resident_bytes(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  long long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

struct ChildRun {
  std::string output;           // what `work` returned
  std::string stopped_because;  // empty when the child ended by itself
};

ChildRun run_bounded(const std::function<std::string()>& work) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    std::string output;
    try {
      output = work();
    } catch (const std::exception& e) {
      output = "threw: "s + e.what();
    }
    for (std::size_t done = 0; done < output.size();) {
      const ssize_t n = ::write(ends[1], output.data() + done, output.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // Wait for the child's output; look at its size between reads.
    pollfd p{ends[0], POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
      if (n == 0) break;
      if (n > 0) run.output.append(buffer, static_cast<std::size_t>(n));
    }
    if (std::chrono::steady_clock::now() - start > kChildDeadline) {
      run.stopped_because = "still running after 20 s: it blocks";
    } else if (resident_bytes(child) > kChildMemoryLimit) {
      run.stopped_because = "grew beyond 512 MiB: it reads without end";
    }
    if (!run.stopped_because.empty()) {
      ::kill(child, SIGKILL);
      break;
    }
  }
  ::close(ends[0]);
  ::waitpid(child, nullptr, 0);
  return run;
}

// What the store in the child saw, one field per line.
struct Seen {
  std::string reads, notice, kept_aside, save_failure;
};

std::string packed(const Seen& seen) {
  std::string text;
  for (const std::string* field : {&seen.reads, &seen.notice, &seen.kept_aside, &seen.save_failure}) {
    text += std::to_string(field->size()) + ":" + *field;
  }
  return text;
}

Seen unpacked(const std::string& text) {
  Seen seen;
  std::size_t at = 0;
  for (std::string* field : {&seen.reads, &seen.notice, &seen.kept_aside, &seen.save_failure}) {
    const std::size_t colon = text.find(':', at);
    if (colon == std::string::npos) throw std::runtime_error("the child said: " + text);
    const std::size_t size = std::stoul(text.substr(at, colon - at));
    *field = text.substr(colon + 1, size);
    at = colon + 1 + size;
  }
  return seen;
}

// Starts a store on the path, reads "TZ" and saves "Enabled" once.
Seen start_and_save_once(const std::string& path) {
  IniFileStore store(path);
  Seen seen;
  seen.reads = store.get_setting("Startup", "TZ", "24");
  seen.notice = store.startup_notice().value_or("");
  seen.kept_aside = store.unreadable_copy().value_or("");
  try {
    store.save_setting("Startup", "Enabled", "0");
  } catch (const Failure& failure) {
    seen.save_failure = failure.description();
  }
  return seen;
}

// ---- The table ---------------------------------------------------------------

enum class Kind { file, fifo, link_to_dev_zero, folder, link_to_file };

struct AwkwardFile {
  const char* legend;
  Kind kind;
  std::string contents;                  // of the file, or of the file the link leads to
  const char* reads;                     // "TZ", read with the default "24"
  bool kept_aside;                       // the file as it was is kept beside it
  std::vector<std::string> notice_says;  // none: no notice
  // The file after saving "Enabled" "0"; nothing: the save is refused and
  // the thing at the path stays as it was.
  std::optional<std::string> after_save;
};

void PrintTo(const AwkwardFile& row, std::ostream* os) { *os << row.legend; }

// A file of 2 MiB that starts like a sound settings file.
std::string two_mebibytes() {
  std::string text = "[Startup]\nTZ=26\n";
  while (text.size() < (2u << 20)) text += "; padding, padding, padding, padding, padding, padding\n";
  return text;
}

const std::string kComments =
    "; Tarvel's settings, kept by hand\n"
    "[Startup]\n"
    "# from the old PC\n"
    "TZ=26 ; UTC+1\n"
    "\n"
    "[Ports]\n"
    "; the clock on the USB adapter\n"
    "Com3=/dev/ttyUSB0 ; FTDI\n";

const std::string kQSettingsForms =
    "[Ports]\n"
    "Com3=/dev/ttyUSB0, /dev/ttyUSB1\n"
    "Com4=\"a\\0b\"\n"
    "Com5=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x7fx)\n"
    "Com6=@ByteArray(abc)\n"
    "Com7=@@ttyS9\n"
    "\n"
    "[Startup]\n"
    "TZ=26\n";

class AwkwardSettingsFile : public ::testing::TestWithParam<AwkwardFile> {
 protected:
  // Puts the row's thing at the settings path.
  void make(const AwkwardFile& row) {
    const std::string path = config.settings_path();
    fs::create_directories(fs::path(path).parent_path());
    switch (row.kind) {
      case Kind::file:
        config.write_file(row.contents);
        break;
      case Kind::fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
      case Kind::link_to_dev_zero:
        fs::create_symlink("/dev/zero", path);
        break;
      case Kind::folder:
        fs::create_directories(path);
        break;
      case Kind::link_to_file:
        // Settings kept in a repository of dotfiles, linked into place.
        fs::create_directories(config.dir() + "/dotfiles");
        std::ofstream(dotfile(), std::ios::binary) << row.contents;
        fs::create_symlink(dotfile(), path);
        break;
    }
  }
  std::string dotfile() const { return config.dir() + "/dotfiles/Tarvel.ini"; }

  // The thing at the path is still what the row put there.
  void expect_left_alone(const AwkwardFile& row) {
    const std::string path = config.settings_path();
    switch (row.kind) {
      case Kind::fifo:
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(path)));
        break;
      case Kind::link_to_dev_zero:
        EXPECT_EQ(fs::read_symlink(path), "/dev/zero");
        break;
      case Kind::folder:
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(path)));
        break;
      default:
        EXPECT_EQ(contents_of(path), row.contents);
    }
  }

  TempConfig config;
};

TEST_P(AwkwardSettingsFile, IsReadKeptToldAndSavedAsTheUserExpects) {
  const AwkwardFile& row = GetParam();
  make(row);
  const std::string path = config.settings_path();
  const ChildRun run = run_bounded([&] { return packed(start_and_save_once(path)); });
  ASSERT_TRUE(run.stopped_because.empty()) << "the store " << run.stopped_because;
  const Seen seen = unpacked(run.output);

  EXPECT_EQ(seen.reads, row.reads);

  if (row.notice_says.empty()) {
    EXPECT_EQ(seen.notice, "");
  } else {
    EXPECT_NE(seen.notice.find(path), std::string::npos) << seen.notice;
    for (const std::string& part : row.notice_says) EXPECT_NE(seen.notice.find(part), std::string::npos) << seen.notice;
  }

  // Kept aside once, at the start, and nothing else left beside the file.
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name != "Tarvel.ini" && name != "Tarvel.ini.lock") beside.push_back(name);
  }
  EXPECT_EQ(beside.size(), row.kept_aside ? 1u : 0u) << ::testing::PrintToString(beside);
  if (row.kept_aside) {
    ASSERT_FALSE(seen.kept_aside.empty());
    EXPECT_EQ(fs::path(seen.kept_aside).parent_path(), fs::path(path).parent_path());
    EXPECT_EQ(contents_of(seen.kept_aside), row.contents);
    EXPECT_NE(seen.notice.find(seen.kept_aside), std::string::npos) << seen.notice;
  } else {
    EXPECT_EQ(seen.kept_aside, "");
  }

  if (!row.after_save) {
    EXPECT_NE(seen.save_failure.find(path), std::string::npos) << "the save went through";
    expect_left_alone(row);
    return;
  }
  EXPECT_EQ(seen.save_failure, "");
  if (row.kind == Kind::link_to_file) {
    EXPECT_EQ(fs::read_symlink(path), dotfile()) << "the link was replaced";
    EXPECT_EQ(contents_of(dotfile()), *row.after_save);
  } else {
    EXPECT_EQ(contents_of(path), *row.after_save);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, AwkwardSettingsFile,
    ::testing::Values(
        AwkwardFile{"fifo",
                    Kind::fifo,
                    "",
                    "24",
                    false,
                    {"is a named pipe (FIFO), not a file", "default settings", "Remove or rename"},
                    std::nullopt},
        AwkwardFile{"link_to_dev_zero",
                    Kind::link_to_dev_zero,
                    "",
                    "24",
                    false,
                    {"symbolic link to /dev/zero, which is a character device", "Remove or rename"},
                    std::nullopt},
        AwkwardFile{"folder", Kind::folder, "", "24", false, {"is a folder, not a file"}, std::nullopt},
        AwkwardFile{"two_mebibytes",
                    Kind::file,
                    two_mebibytes(),
                    "24",
                    true,
                    {"is 2.0 MiB", "at most 1.0 MiB", "moved to", "default settings"},
                    "[Startup]\nEnabled=0\n"},
        AwkwardFile{"byte_order_mark",
                    Kind::file,
                    "\xEF\xBB\xBF[Startup]\nTZ=26\n",
                    "26",
                    false,
                    {},
                    "\xEF\xBB\xBF[Startup]\nTZ=26\nEnabled=0\n"},
        AwkwardFile{"comments_in_startup_and_ports",
                    Kind::file,
                    kComments,
                    "26",
                    false,
                    {},
                    "; Tarvel's settings, kept by hand\n[Startup]\n# from the old PC\nTZ=26 ; UTC+1\nEnabled=0\n\n"
                    "[Ports]\n; the clock on the USB adapter\nCom3=/dev/ttyUSB0 ; FTDI\n"},
        AwkwardFile{"lists_and_typed_values_in_ports",
                    Kind::file,
                    kQSettingsForms,
                    "26",
                    false,
                    {},
                    kQSettingsForms + "Enabled=0\n"},
        AwkwardFile{"nul_byte_in_a_value",
                    Kind::file,
                    "[Startup]\nTZ=26\nCableFeet=1\0"s
                    "8\n",
                    "26",
                    false,
                    {},
                    "[Startup]\nTZ=26\nCableFeet=1\0"s
                    "8\nEnabled=0\n"},
        AwkwardFile{"zero_filled_after_a_crash",
                    Kind::file,
                    std::string(64, '\0'),
                    "24",
                    true,
                    {"line 1"},
                    "[Startup]\nEnabled=0\n"},
        AwkwardFile{"quote_left_open",
                    Kind::file,
                    "[Startup]\nTZ=26\n[Ports]\nCom3=\"/dev/ttyUSB0\n",
                    "26",
                    true,
                    {"line 4"},
                    "[Startup]\nTZ=26\nEnabled=0\n[Ports]\n"},
        AwkwardFile{"crlf_line_ends",
                    Kind::file,
                    "[Startup]\r\nTZ=26\r\n",
                    "26",
                    false,
                    {},
                    "[Startup]\r\nTZ=26\r\nEnabled=0\r\n"},
        AwkwardFile{"link_to_a_dotfile",
                    Kind::link_to_file,
                    "[Startup]\nTZ=26\n",
                    "26",
                    false,
                    {},
                    "[Startup]\nTZ=26\nEnabled=0\n"}),
    [](const auto& info) { return std::string(info.param.legend); });

// ---- Things that turn up while the program runs ------------------------------

// The store started on a sound file; then the file, or the lock that a save
// takes, is replaced by a pipe. The save fails plainly and at once, naming
// what is in the way, and leaves it there.
TEST(SettingsStoreWhileRunning, PipeInPlaceOfTheFileOrItsLockFailsTheSaveWithoutBlocking) {
  for (const std::string replaced : {"Tarvel.ini", "Tarvel.ini.lock"}) {
    SCOPED_TRACE(replaced);
    TempConfig config;
    config.write_file("[Startup]\nTZ=26\n");
    const std::string pipe = config.dir() + "/Tarvel/" + replaced;
    const ChildRun run = run_bounded([&] {
      IniFileStore store(config.settings_path());
      store.save_setting("Startup", "TZ", "27");
      ::unlink(pipe.c_str());
      ::mkfifo(pipe.c_str(), 0600);
      try {
        store.save_setting("Startup", "TZ", "28");
      } catch (const Failure& failure) {
        return failure.description();
      }
      return "the save went through"s;
    });
    ASSERT_TRUE(run.stopped_because.empty()) << "the store " << run.stopped_because;
    EXPECT_NE(run.output.find(pipe), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("named pipe"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
  }
}

}  // namespace
}  // namespace tarvel
