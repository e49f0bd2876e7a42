// A program killed while it saves never leaves a torn settings file nor loses
// a value whose save had returned. This test runs itself a second time as the
// writer (a test that only runs when asked to), kills it with SIGKILL at
// different moments and reads what is left on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/number_reading.h"
#include "devices/ini_file_store.h"
#include "support/temp_config.h"

namespace tarvel {
namespace {

constexpr const char* kWriterPathVariable = "TARVEL_TEST_WRITER_SETTINGS";

// The writer: saves 1, 2, 3... under "UpdatePeriod" and writes each number
// to descriptor 3 once its save has returned, until it is killed.
constexpr int kAcknowledgements = 3;

TEST(SettingsWriter, DISABLED_SavesUntilKilled) {
  const char* path = std::getenv(kWriterPathVariable);
  if (path == nullptr) GTEST_SKIP() << "runs only as the writer of the killed-writer test";
  IniFileStore store(path);
  for (long n = 1;; ++n) {
    store.save_setting("Startup", "UpdatePeriod", std::to_string(n));
    const std::string line = std::to_string(n) + "\n";
    if (::write(kAcknowledgements, line.data(), line.size()) < 0) return;
  }
}

struct Writer {
  pid_t pid = -1;
  int output = -1;
  std::string pending;
  long last_acknowledged = 0;

  // The writer's own output goes to `log`, shown when something goes wrong.
  Writer(const std::string& settings_path, const std::string& log) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string variable = std::string(kWriterPathVariable) + "=" + settings_path;
    std::vector<std::string> args = {self, "--gtest_also_run_disabled_tests",
                                     "--gtest_filter=SettingsWriter.DISABLED_SavesUntilKilled"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Everything the child needs is made before the fork: only exec follows it.
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    std::string variable_copy = variable;
    envp.push_back(variable_copy.data());
    envp.push_back(nullptr);
    const int quiet = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], kAcknowledgements);
      ::dup2(quiet, STDOUT_FILENO);
      ::dup2(quiet, STDERR_FILENO);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    ::close(quiet);
    output = fds[0];
  }
  ~Writer() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (output >= 0) ::close(output);
  }

  // Reads acknowledgements; false at the end of the output or after 20 s
  // without any.
  bool read_some() {
    pollfd p{output, POLLIN, 0};
    if (::poll(&p, 1, 20000) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(output, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      last_acknowledged = std::stol(pending.substr(0, end));
      pending.erase(0, end + 1);
    }
    return true;
  }

  void kill_and_collect() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
    while (read_some()) {
    }
  }
};

TEST(SettingsStoreKilledWriter, FileAlwaysParsesAndKeepsEveryAcknowledgedSave) {
  testing::TempConfig config;
  std::mt19937 random(12345);
  const long rounds[] = {1, 3, 10, 30, 60, 100};
  for (const long acknowledged_before_kill : rounds) {
    SCOPED_TRACE("killed after " + std::to_string(acknowledged_before_kill) + " saves");
    Writer writer(config.settings_path(), config.dir() + "/writer.log");
    while (writer.last_acknowledged < acknowledged_before_kill) {
      if (!writer.read_some()) {
        std::string listing;
        for (const auto& e : std::filesystem::recursive_directory_iterator(config.dir())) {
          if (!e.is_regular_file()) continue;
          std::ifstream in(e.path(), std::ios::binary);
          std::stringstream text;
          text << in.rdbuf();
          listing += e.path().filename().string() + ": [" + text.str() + "]\n";
        }
        FAIL() << "the writer stopped after " << writer.last_acknowledged << "\n" << listing;
      }
    }
    // Kill at a different point of the next write each round.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    writer.kill_and_collect();

    // A later run on a copy of what is on disk reads a whole file with an
    // acknowledged value or the one in flight.
    testing::TempConfig later;
    later.write_file(config.read_file());
    IniFileStore reader(later.settings_path());
    EXPECT_FALSE(reader.startup_notice().has_value()) << *reader.startup_notice();
    const auto value = strict_number(reader.get_setting("Startup", "UpdatePeriod", "none"));
    ASSERT_TRUE(value.has_value()) << config.read_file();
    EXPECT_GE(*value, static_cast<double>(writer.last_acknowledged));
    EXPECT_LE(*value, static_cast<double>(writer.last_acknowledged + 1));
  }
  // The lock the last writer left behind does not stop the next save, and
  // that save leaves nothing of the killed ones beside the file.
  IniFileStore store(config.settings_path());
  store.save_setting("Startup", "Enabled", "0");
  EXPECT_EQ(store.get_setting("Startup", "Enabled", "1"), "0");
  for (const auto& entry : std::filesystem::directory_iterator(config.dir() + "/Tarvel"))
    EXPECT_EQ(entry.path().filename().string().find(".saving-"), std::string::npos) << entry.path();
}

// A save killed between making its new file and renaming it over the old
// one leaves that file beside the settings file. The next save, holding the
// lock under which alone saves make such files, removes it: killed programs
// do not fill the settings folder. Nothing else there goes.
TEST(SettingsStoreKilledWriter, TheNextSaveRemovesTheNewFilesOfKilledSaves) {
  testing::TempConfig config;
  config.write_file("[Startup]\nTZ=3\n");
  const std::filesystem::path folder = std::filesystem::path(config.settings_path()).parent_path();
  struct Beside {
    const char* name;
    bool removed;
  };
  const Beside beside[] = {
      {"Tarvel.ini.saving-Ab3dE9", true},                // the new file of a killed save
      {"Tarvel.ini.saving-zz09ZZ", true},                // and of another
      {"Tarvel.ini.saving-notes.txt", false},            // not a name a save makes
      {"Tarvel.ini.unreadable-20261216-221530", false},  // a damaged file kept for the user
      {"Other.ini.saving-Ab3dE9", false},                // another file's
  };
  for (const Beside& b : beside) std::ofstream(folder / b.name) << "[Startup]\nTZ=9\n";
  std::filesystem::create_directory(folder / "Tarvel.ini.saving-dir123");

  IniFileStore store(config.settings_path());
  store.save_setting("Startup", "TZ", "4");
  for (const Beside& b : beside) EXPECT_EQ(std::filesystem::exists(folder / b.name), !b.removed) << b.name;
  EXPECT_TRUE(std::filesystem::is_directory(folder / "Tarvel.ini.saving-dir123"));
  EXPECT_EQ(config.read_file(), "[Startup]\nTZ=4\n");
}

}  // namespace
}  // namespace tarvel
