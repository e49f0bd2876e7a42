// The tarvel program from its command line, as a service or a terminal
// starts it: --headless with no display at all, --config, the stop signals,
// one Tarvel per settings file, and the answers that end it at once. The
// real program runs against tarvel-clocksim on a pseudo-terminal mapped to
// Com1, with clock updates off in its settings.
//
// Tarvel holds the real system clock: this check runs only through
// scripts/without_sys_time.sh (no right to set the clock), and so does every
// program it starts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/build_paths.h"
#include "support/child_process.h"
#include "support/clocksim_on_com1.h"
#include "support/open_watch.h"
#include "support/private_chronyd.h"
#include "support/temp_config.h"
#include "support/temp_dir.h"

namespace tarvel::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Everything a folder holds, as paths below it.
std::vector<std::string> contents(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    found.push_back(std::filesystem::relative(entry.path(), folder).string());
  return found;
}

timespec modified(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mtim;
}

bool same_time(timespec a, timespec b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// What a line on standard error says: without "tarvel: " and, in a log
// line, the date and time.
std::string what_it_says(const std::string& line) {
  static const std::regex prefix(R"(^tarvel: (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )?)");
  return std::regex_replace(line, prefix, "");
}

// One run of the real program. Standard error is where everything it says
// goes; the test reads it line by line as it comes.
class Tarvel {
 public:
  // `input`: a file for standard input, which is a pipe otherwise.
  Tarvel(const QStringList& arguments, const QProcessEnvironment& environment, const QString& program = {},
         const QString& input = {}) {
    process_.setProcessEnvironment(environment);
    if (!input.isEmpty()) process_.setStandardInputFile(input);
    process_.setReadChannel(QProcess::StandardError);
    process_.start(program.isEmpty() ? QString::fromStdString(tarvel_program()) : program, arguments);
  }
  ~Tarvel() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  // Waits until standard error holds `text`.
  bool says(const std::string& text, int timeout_ms = 10000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      errors_ += process_.readAllStandardError().toStdString();
      if (errors_.find(text) != std::string::npos) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0 || process_.state() == QProcess::NotRunning) return false;
      process_.waitForReadyRead(static_cast<int>(left));
    }
  }
  // Waits for the end; false when it did not come in time.
  bool ends(int timeout_ms = 10000) {
    const bool ended = process_.waitForFinished(timeout_ms);
    errors_ += process_.readAllStandardError().toStdString();
    return ended;
  }
  // 0 when it ended by itself with status 0 (not by a signal).
  int status() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }
  const std::string& errors() const { return errors_; }
  std::string output() { return process_.readAllStandardOutput().toStdString(); }
  pid_t pid() const { return static_cast<pid_t>(process_.processId()); }

 private:
  QProcess process_;
  std::string errors_;
};

// A settings file of its own, with Com1 on tarvel-clocksim and clock updates
// off; a home folder that must stay empty; a runtime folder for the
// one-Tarvel socket.
class TarvelCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(runtime());
    std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
    std::filesystem::create_directories(folder.file("service"));
    ASSERT_TRUE(clocksim.ready()) << "tarvel-clocksim made no pseudo-terminal";
    clocksim.write_settings(settings());
  }

  std::string com1() const { return clocksim.com1(); }
  std::string pty() const { return clocksim.device(); }
  std::string settings() const { return folder.file("service/Tarvel.ini"); }
  std::string home() const { return folder.file("home"); }
  std::string runtime() const { return folder.file("runtime"); }

  // No display of any kind, and home and the per-user settings folder in
  // the empty home folder.
  QProcessEnvironment environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
      environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(home()));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(home()));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime()));
    return environment;
  }
  QStringList headless() const {
    return {QStringLiteral("--headless"), QStringLiteral("--config"), QString::fromStdString(settings())};
  }

  TempDir folder;
  ClocksimOnCom1 clocksim{folder.path()};
};

// How long the program took from a stop signal to its end.
struct Stop {
  int signal_number;
  const char* name;
};

TEST_F(TarvelCommand, RunsWithoutADisplayTakesTheTimeAndEndsCleanlyOnEachStopSignal) {
  // SIGHUP: the terminal it was started from closed.
  for (const Stop stop : {Stop{SIGTERM, "SIGTERM"}, Stop{SIGINT, "SIGINT"}, Stop{SIGHUP, "SIGHUP"}}) {
    SCOPED_TRACE(stop.name);
    Tarvel tarvel(headless(), environment());
    ASSERT_TRUE(tarvel.says("opened Com1 (" + com1() + ")")) << tarvel.errors();
    // The first complete frame is told with its time.
    ASSERT_TRUE(tarvel.says("receives the time from Com1 (" + com1() + "): ")) << tarvel.errors();
    const auto sent = Clock::now();
    ASSERT_EQ(::kill(tarvel.pid(), stop.signal_number), 0);
    // A generous bound: the figure itself is printed below.
    ASSERT_TRUE(tarvel.ends(5000)) << tarvel.errors();
    const auto took = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    std::printf("headless Tarvel ended %.1f ms after %s\n", took, stop.name);
    EXPECT_EQ(tarvel.status(), 0) << tarvel.errors();
    EXPECT_NE(tarvel.errors().find(std::string("ending on ") + stop.name), std::string::npos) << tarvel.errors();
    // Every line is Tarvel's own: no box, no Qt warning about a display.
    std::istringstream lines(tarvel.errors());
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("tarvel: ", 0), 0u) << line;
    // The socket of the one-Tarvel check and its lock went with it.
    EXPECT_EQ(contents(runtime()), std::vector<std::string>{});
  }
}

// tarvel --headless ... 2>&1 | head -c 10: standard error is a pipe whose
// reader goes away after ten bytes. Tarvel goes on with nowhere to tell,
// and still ends cleanly (its last line, "ending on SIGTERM", meets the
// closed pipe too).
TEST_F(TarvelCommand, GoesOnWhenStandardErrorIsClosedUnderIt) {
  std::vector<std::pair<std::string, std::string>> variables;
  const QProcessEnvironment env = environment();
  for (const QString& name : env.keys()) variables.emplace_back(name.toStdString(), env.value(name).toStdString());
  const std::vector<std::string> command = {tarvel_program(), "--headless", "--config", settings()};
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(ends[1], 1);
    ::dup2(ends[1], 2);
    ::clearenv();
    for (const auto& [name, value] : variables) ::setenv(name.c_str(), value.c_str(), 1);
    run_program(command);
  }
  ::close(ends[1]);
  char first[10];
  std::size_t got = 0;
  while (got < sizeof first) {
    const ssize_t n = ::read(ends[0], first + got, sizeof first - got);
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0) << "Tarvel ended before it said anything";
    got += static_cast<std::size_t>(n);
  }
  ::close(ends[0]);
  EXPECT_EQ(std::string(first, sizeof first), "tarvel: 20");
  // It goes on: still there, and taking the time (the port it opened, then
  // the first frame, are saved and logged meanwhile).
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (read_all(settings()).find("RecVersion=1") == std::string::npos && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, WNOHANG), 0) << "Tarvel ended on its own";
  ASSERT_EQ(::kill(child, SIGTERM), 0);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

// --config /dev/stdin: the file standard input reads is the settings file,
// found once at the start. Each save replaces that file; no later save
// follows standard input to the replaced one ("... (deleted)").
TEST_F(TarvelCommand, StandardInputAsTheSettingsFileIsTheFileItReads) {
  QProcessEnvironment env = environment();
  Tarvel tarvel({QStringLiteral("--headless"), QStringLiteral("--config"), QStringLiteral("/dev/stdin")}, env, {},
                QString::fromStdString(settings()));
  ASSERT_TRUE(tarvel.says("receives the time")) << tarvel.errors();
  ::kill(tarvel.pid(), SIGTERM);
  ASSERT_TRUE(tarvel.ends());
  EXPECT_EQ(tarvel.status(), 0) << tarvel.errors();
  EXPECT_EQ(contents(folder.file("service")), std::vector<std::string>{"Tarvel.ini"});
  const std::string saved = read_all(settings());
  for (const char* line : {"Qorcomm=1\n", "RecVersion=1\n", "UtcMode=1\n"})
    EXPECT_NE(saved.find(line), std::string::npos) << line << " is missing from\n" << saved;
}

// --config /dev/stdin on a pipe: no file to read or save, and nothing to
// remove or rename either.
TEST_F(TarvelCommand, StandardInputOnAPipeIsToldWhatToDoInstead) {
  Tarvel tarvel({QStringLiteral("--headless"), QStringLiteral("--config"), QStringLiteral("/dev/stdin")},
                environment());
  ASSERT_TRUE(tarvel.says("name one with --config FILE")) << tarvel.errors();
  ::kill(tarvel.pid(), SIGTERM);
  ASSERT_TRUE(tarvel.ends());
  EXPECT_EQ(tarvel.errors().find("Remove or rename \"/dev/stdin\""), std::string::npos) << tarvel.errors();
  EXPECT_NE(tarvel.errors().find("\"/dev/stdin\" is a symbolic link to /proc/self/fd/0, which is a named pipe"),
            std::string::npos)
      << tarvel.errors();
}

// The first frame is told when it comes, and quoted: a garbled line can
// put control characters into it, which must reach neither a terminal nor
// the journal raw. The display going stale before it (3 s without a frame)
// is no frame: here the frame comes 5 s after a piece of noise.
TEST_F(TarvelCommand, TellsTheFirstFrameWhenItComesAndQuotesIt) {
  const std::string replay = folder.file("garbled.stream");
  // A frame's form (blanks at 8 and 9, CR at 22) around an escape sequence and a bell.
  std::ofstream(replay, std::ios::binary) << "noise\r"
                                          << "\x1b]0;pwn\x07  abcd10:00:00\r";
  const std::string garbled_folder = folder.file("garbled");
  std::filesystem::create_directories(garbled_folder);
  ClocksimOnCom1 garbled(garbled_folder,
                         {QStringLiteral("--replay"), QString::fromStdString(replay), QStringLiteral("--rate"),
                          QStringLiteral("0.2"), QStringLiteral("--keep-open")});
  ASSERT_TRUE(garbled.ready()) << "tarvel-clocksim made no pseudo-terminal";
  garbled.write_settings(settings());

  Tarvel tarvel(headless(), environment());
  const std::string told = "receives the time from Com1 (" + garbled.com1() + "): ";
  ASSERT_TRUE(tarvel.says(told + "\"\\x1b]0;pw20n\\x07     10:00:00\"\n", 15000)) << tarvel.errors();
  EXPECT_EQ(tarvel.errors().find(told), tarvel.errors().rfind(told)) << tarvel.errors();
  for (const char c : tarvel.errors()) EXPECT_FALSE((c >= 0 && c < 0x20 && c != '\n') || c == 0x7f) << int(c);
  ::kill(tarvel.pid(), SIGTERM);
  ASSERT_TRUE(tarvel.ends());
}

TEST_F(TarvelCommand, ReadsAndWritesOnlyTheSettingsFileItIsGiven) {
  Tarvel tarvel(headless(), environment());
  ASSERT_TRUE(tarvel.says("receives the time")) << tarvel.errors();
  ::kill(tarvel.pid(), SIGTERM);
  ASSERT_TRUE(tarvel.ends());
  EXPECT_EQ(tarvel.status(), 0);
  // The startup's own saves went to that file: the port that opened, and
  // the receiver type and time mode it restored.
  const std::string saved = read_all(settings());
  for (const char* line : {"Qorcomm=1\n", "Enabled=0\n", "RecVersion=1\n", "UtcMode=1\n"})
    EXPECT_NE(saved.find(line), std::string::npos) << line << " is missing from\n" << saved;
  // Nothing anywhere else: no per-user settings, no cache of Qt's.
  EXPECT_EQ(contents(home()), std::vector<std::string>{});
  // The socket of the one-Tarvel check went with the program.
  EXPECT_EQ(contents(runtime()), std::vector<std::string>{});
}

TEST_F(TarvelCommand, ASettingsFileItMayNotWriteIsToldOnceAndKeptAsItIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run Tarvel as another user";
  // A file of root's that the service's user may read, not write, as
  // /etc/tarvel/Tarvel.ini is for a service.
  const std::string readable = folder.file("etc");
  std::filesystem::create_directories(readable);
  const std::string file = readable + "/Tarvel.ini";
  std::filesystem::copy_file(settings(), file);
  namespace fs = std::filesystem;
  for (const std::string& path : {folder.path(), readable})
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(file,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  // Its port and its runtime folder are its own.
  fs::permissions(pty(), fs::perms::others_read | fs::perms::others_write, fs::perm_options::add);
  ASSERT_EQ(::chown(runtime().c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(home().c_str(), 65534, 65534), 0);
  const std::string before = read_all(file);
  const timespec modified_before = modified(file);

  Tarvel tarvel({QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                 QStringLiteral("--"), QString::fromStdString(tarvel_program()), QStringLiteral("--headless"),
                 QStringLiteral("--config"), QString::fromStdString(file)},
                environment(), QStringLiteral("setpriv"));
  ASSERT_TRUE(tarvel.says("receives the time")) << tarvel.errors();
  ::kill(tarvel.pid(), SIGTERM);
  ASSERT_TRUE(tarvel.ends());
  EXPECT_EQ(tarvel.status(), 0) << tarvel.errors();
  // The paths come from outside: quoted, as every outside text.
  EXPECT_NE(
      tarvel.errors().find("tarvel: Tarvel may not write its settings file \"" + file + "\" (the folder \"" + readable +
                           "\": permission denied). It runs on the settings as "
                           "they stand and saves no change.\n"),
      std::string::npos)
      << tarvel.errors();
  // Told once, at the start, and not again at each of the startup's saves.
  EXPECT_EQ(tarvel.errors().find("could not"), std::string::npos) << tarvel.errors();
  EXPECT_EQ(read_all(file), before);
  EXPECT_TRUE(same_time(modified(file), modified_before));
}

// Each answers at once, before any settings or port: nothing is opened and
// nothing made, and no display is needed.
TEST_F(TarvelCommand, HelpVersionAndWrongCommandLinesEndAtOnce) {
  struct Case {
    QStringList arguments;
    int status;
    std::string on_output;
    std::string on_errors;
  };
  const QString config = QString::fromStdString(settings());
  const std::string missing_folder = folder.file("servise");
  const Case cases[] = {
      {{QStringLiteral("--version")}, 0, "tarvel 6.0\n", ""},
      {{QStringLiteral("--headless"), QStringLiteral("--config"), config, QStringLiteral("--version")},
       0,
       "tarvel 6.0\n",
       ""},
      {{QStringLiteral("--help")}, 0, "usage: tarvel [--headless] [--config FILE]\n", ""},
      {{QStringLiteral("--headless"), QStringLiteral("--help")}, 0, "--config FILE  use the settings file FILE", ""},
      {{QStringLiteral("--headles")}, 2, "", "tarvel: unknown option '--headles'\nusage: tarvel [--headless]"},
      {{QStringLiteral("--headless"), QStringLiteral("-x")}, 2, "", "tarvel: unknown option '-x'\nusage: "},
      {{QStringLiteral("--headless"), QStringLiteral("--config")}, 2, "", "tarvel: --config needs a settings file"},
      {{QStringLiteral("--config="), QStringLiteral("--headless")}, 2, "", "not an empty name"},
      {{QStringLiteral("--config"), config, QStringLiteral("--config"), config}, 2, "", "--config is given twice"},
      {{QStringLiteral("Tarvel.ini")}, 2, "", "tarvel: unexpected argument 'Tarvel.ini'\nusage: "},
      // A typing error in a folder's name is no start on the default settings.
      {{QStringLiteral("--headless"), QStringLiteral("--config"),
        QString::fromStdString(missing_folder + "/Tarvel.ini")},
       2,
       "",
       "tarvel: the folder " + missing_folder + " of the settings file " + missing_folder +
           "/Tarvel.ini does not exist. Check the name given to --config, or make the folder first (mkdir -p " +
           missing_folder + "); Tarvel makes the file itself.\n"},
      {{QStringLiteral("--config"), QString::fromStdString(settings() + "/Tarvel.ini")},
       2,
       "",
       "tarvel: the folder " + settings() + " of the settings file " + settings() +
           "/Tarvel.ini is not a folder. Check the name given to --config.\n"},
  };
  OpenWatch watch;
  ASSERT_TRUE(watch.watch(settings()));
  ASSERT_TRUE(watch.watch(pty()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    Tarvel tarvel(c.arguments, environment());
    ASSERT_TRUE(tarvel.ends());
    EXPECT_EQ(tarvel.status(), c.status);
    const std::string output = tarvel.output();
    if (c.on_output.empty()) {
      EXPECT_EQ(output, "");
    }
    EXPECT_NE(output.find(c.on_output), std::string::npos) << output;
    if (c.on_errors.empty()) {
      EXPECT_EQ(tarvel.errors(), "");
    }
    EXPECT_NE(tarvel.errors().find(c.on_errors), std::string::npos) << tarvel.errors();
  }
  EXPECT_EQ(watch.opened(), std::vector<std::string>{});
  EXPECT_EQ(contents(home()), std::vector<std::string>{});
  EXPECT_EQ(contents(runtime()), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(missing_folder));
}

// A settings file that is not there yet, in a folder that is: the start is
// on the default settings, says so once, and makes the file.
TEST_F(TarvelCommand, ANewSettingsFileIsToldAndMade) {
  const std::string file = folder.file("service/New.ini");
  Tarvel tarvel({QStringLiteral("--headless"), QStringLiteral("--config"), QString::fromStdString(file)},
                environment());
  ASSERT_TRUE(tarvel.says("Com1 (/dev/ttyS0)")) << tarvel.errors();
  ::kill(tarvel.pid(), SIGTERM);
  ASSERT_TRUE(tarvel.ends());
  EXPECT_EQ(tarvel.status(), 0) << tarvel.errors();
  const std::string told = "tarvel: There is no settings file \"" + file +
                           "\" yet: Tarvel starts with its default settings and makes that file to save them.\n";
  EXPECT_NE(tarvel.errors().find(told), std::string::npos) << tarvel.errors();
  EXPECT_EQ(tarvel.errors().find(told), tarvel.errors().rfind(told)) << tarvel.errors();
  EXPECT_NE(read_all(file).find("RecVersion="), std::string::npos) << read_all(file);
}

// Each problem is one line, saying what Tarvel does about it: a folder
// where the settings file should be is told once, and not again at each
// save the startup makes; a port whose device is missing once, not again
// as a log line. No line repeats what another says.
TEST_F(TarvelCommand, EachProblemIsOneLine) {
  struct Case {
    const char* legend;
    std::string settings;  // the file given to --config
    std::string port;      // the port's device, which a line names
    std::string problem;   // what names the problem in its line
    std::string says;      // and what else the line says
  };
  const std::string as_folder = folder.file("service/Folder.ini");
  std::filesystem::create_directories(as_folder);
  const std::string missing_device = folder.file("no-such-device");
  std::ofstream(settings(), std::ios::app) << "[Ports]\nCom2=" << missing_device << "\n"
                                           << settings_lines({{Setting::Qorcomm, "2"}});
  const Case cases[] = {
      // With the default settings, Com1 is /dev/ttyS0.
      {"a folder as the settings file", as_folder, "Com1 (/dev/ttyS0)", as_folder,
       "is a folder, not a file. Tarvel starts with its default settings and saves nothing."},
      {"a port whose device is missing", settings(), "Com2 (" + missing_device + ")", "no such device",
       "tarvel: Com2 (" + missing_device + "): no such device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Tarvel tarvel({QStringLiteral("--headless"), QStringLiteral("--config"), QString::fromStdString(c.settings)},
                  environment());
    // The port's line comes amid the startup's saves; the stop is taken
    // after the startup.
    ASSERT_TRUE(tarvel.says(c.port)) << tarvel.errors();
    ::kill(tarvel.pid(), SIGTERM);
    ASSERT_TRUE(tarvel.ends());
    EXPECT_EQ(tarvel.status(), 0) << tarvel.errors();
    std::vector<std::string> about_it;
    std::vector<std::string> said;
    std::istringstream lines(tarvel.errors());
    for (std::string line; std::getline(lines, line);) {
      if (line.find(c.problem) != std::string::npos) about_it.push_back(line);
      said.push_back(what_it_says(line));
    }
    ASSERT_EQ(about_it.size(), 1u) << tarvel.errors();
    EXPECT_NE(about_it.front().find(c.says), std::string::npos) << about_it.front();
    for (std::size_t i = 0; i < said.size(); ++i)
      for (std::size_t j = 0; j < said.size(); ++j)
        if (i != j) {
          EXPECT_FALSE(said[j].ends_with(said[i])) << said[i] << "\nagain in\n" << said[j];
        }
  }
}

// A box waits for its OK in a loop of its own; a stop signal ends that loop
// and the startup's later boxes at once, and then the program.
TEST_F(TarvelCommand, TheWindowEndsOnAStopSignalWhileAStartupBoxWaits) {
  std::ofstream(settings(), std::ios::app) << "[Ports]\nCom2=" << folder.file("no-such-device") << "\n"
                                           << settings_lines({{Setting::Qorcomm, "2"}, {Setting::TZ, "abc"}});
  QProcessEnvironment offscreen = environment();
  offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  Tarvel tarvel({QStringLiteral("--config"), QString::fromStdString(settings())}, offscreen);
  // The port selection's box, on standard error as it comes up.
  ASSERT_TRUE(tarvel.says("tarvel: Com2 (")) << tarvel.errors();
  ASSERT_EQ(::kill(tarvel.pid(), SIGTERM), 0);
  ASSERT_TRUE(tarvel.ends(5000)) << tarvel.errors();
  EXPECT_EQ(tarvel.status(), 0) << tarvel.errors();
  EXPECT_NE(tarvel.errors().find("ending on SIGTERM"), std::string::npos) << tarvel.errors();
}

// Without XDG_RUNTIME_DIR the lock goes where the README says, and Qt does
// not warn of the missing variable at every start.
TEST_F(TarvelCommand, WithoutARuntimeFolderTheLockGoesWhereTheReadmeSays) {
  QProcessEnvironment offscreen = environment();
  offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  offscreen.remove(QStringLiteral("XDG_RUNTIME_DIR"));
  const std::string uid = std::to_string(::geteuid());
  const std::string session = "/run/user/" + uid;
  struct stat folder {};
  const bool session_folder =
      ::stat(session.c_str(), &folder) == 0 && folder.st_uid == ::geteuid() && (folder.st_mode & 077) == 0;
  const std::string place = session_folder ? session : "/tmp/tarvel-" + uid;
  for (const QStringList& arguments :
       {headless(), QStringList{QStringLiteral("--config"), QString::fromStdString(settings())}}) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    Tarvel tarvel(arguments, offscreen);
    ASSERT_TRUE(tarvel.says("opened Com1")) << tarvel.errors();
    // A second start finds it there.
    Tarvel second(headless(), offscreen);
    ASSERT_TRUE(second.ends(5000));
    EXPECT_EQ(second.status(), 1) << second.errors();
    EXPECT_NE(second.errors().find("Tarvel already runs"), std::string::npos) << second.errors();
    bool lock_there = false;
    for (const auto& entry : std::filesystem::directory_iterator(place))
      lock_there = lock_there || entry.path().filename().string().rfind("tarvel-", 0) == 0;
    EXPECT_TRUE(lock_there) << "nothing of Tarvel's in " << place;
    ::kill(tarvel.pid(), SIGTERM);
    ASSERT_TRUE(tarvel.ends());
    EXPECT_EQ(tarvel.errors().find("XDG_RUNTIME_DIR"), std::string::npos) << tarvel.errors();
  }
}

// Without --headless, no display is a plain message, not Qt's abort.
TEST_F(TarvelCommand, TheWindowWithoutADisplaySaysToUseHeadless) {
  OpenWatch watch;
  ASSERT_TRUE(watch.watch(settings()));
  Tarvel tarvel({QStringLiteral("--config"), QString::fromStdString(settings())}, environment());
  ASSERT_TRUE(tarvel.ends());
  EXPECT_EQ(tarvel.status(), 1);
  EXPECT_EQ(tarvel.errors(),
            "tarvel: There is no display to show Tarvel's window on (DISPLAY and WAYLAND_DISPLAY "
            "are not set). To run Tarvel without a window, start it with --headless.\n");
  EXPECT_EQ(watch.opened(), std::vector<std::string>{});
}

// An X display number that nothing serves: no X server's socket, in the
// file system or the abstract namespace, takes a connection there.
int display_with_nothing_on_it() {
  const auto answers = [](const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    return connected;
  };
  for (int number = 4321; number < 4400; ++number) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    if (!answers(socket, false) && !answers(socket, true) &&
        !std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
      return number;
  }
  return -1;
}

// A display that is named but does not answer (an X display number with
// nothing on it, a Wayland socket that is not there) is said as plainly as
// no display at all, and ends with status 1, not with Qt's abort.
TEST_F(TarvelCommand, TheWindowOnADisplayThatDoesNotAnswerSaysSoAndEnds) {
  const int number = display_with_nothing_on_it();
  ASSERT_GE(number, 0) << "every X display number from 4321 to 4399 is taken";
  const QString x11 = QStringLiteral(":%1").arg(number);
  struct Case {
    std::vector<std::pair<QString, QString>> variables;
    std::string says;
  };
  const Case cases[] = {
      {{{QStringLiteral("DISPLAY"), x11}}, "nothing answers on the X display \"" + x11.toStdString() + "\" (DISPLAY)."},
      // Qt tries Wayland first there, then X11.
      {{{QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-none")}, {QStringLiteral("DISPLAY"), x11}},
       "nothing answers on the Wayland display \"wayland-none\" (WAYLAND_DISPLAY), and nothing answers on the X "
       "display \"" +
           x11.toStdString() + "\" (DISPLAY)."},
      {{{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}}, "DISPLAY is not set."},
  };
  OpenWatch watch;
  ASSERT_TRUE(watch.watch(settings()));
  for (const Case& c : cases) {
    QProcessEnvironment with = environment();
    for (const auto& [name, value] : c.variables) with.insert(name, value);
    SCOPED_TRACE(c.says);
    Tarvel tarvel({QStringLiteral("--config"), QString::fromStdString(settings())}, with);
    ASSERT_TRUE(tarvel.ends());
    EXPECT_EQ(tarvel.status(), 1) << tarvel.errors();
    EXPECT_EQ(tarvel.errors(), "tarvel: There is no display to show Tarvel's window on: " + c.says +
                                   " To run Tarvel without a window, start it with --headless.\n");
  }
  EXPECT_EQ(watch.opened(), std::vector<std::string>{});
}

TEST_F(TarvelCommand, ASecondOnTheSameSettingsIsRefusedWithoutTouchingThem) {
  Tarvel first(headless(), environment());
  ASSERT_TRUE(first.says("receives the time")) << first.errors();
  const std::string before = read_all(settings());
  const timespec modified_before = modified(settings());
  OpenWatch watch;
  ASSERT_TRUE(watch.watch(settings()));
  ASSERT_TRUE(watch.watch(pty()));

  Tarvel second(headless(), environment());
  ASSERT_TRUE(second.ends(5000));
  EXPECT_EQ(second.status(), 1);
  EXPECT_NE(second.errors().find("tarvel: Tarvel already runs without a window on the settings file " + settings() +
                                 " (process " + std::to_string(first.pid()) + ")"),
            std::string::npos)
      << second.errors();
  EXPECT_NE(second.errors().find("--config FILE"), std::string::npos) << second.errors();
  EXPECT_EQ(watch.opened(), std::vector<std::string>{});
  EXPECT_EQ(read_all(settings()), before);
  EXPECT_TRUE(same_time(modified(settings()), modified_before));

  // The first goes on.
  ::kill(first.pid(), SIGTERM);
  ASSERT_TRUE(first.ends());
  EXPECT_EQ(first.status(), 0);
}

// Two names of one settings file: the per-user file under a home folder
// reached through a symbolic link, and the same file by its own path.
// Exactly one Tarvel runs.
TEST_F(TarvelCommand, OneRunsWhateverPathLeadsToTheSettingsFile) {
  const std::string real_home = folder.file("people/alice");
  std::filesystem::create_directories(real_home + "/.config/Tarvel");
  std::filesystem::copy_file(settings(), real_home + "/.config/Tarvel/Tarvel.ini");
  std::filesystem::create_symlink(real_home, folder.file("alice"));
  QProcessEnvironment through_link = environment();
  through_link.insert(QStringLiteral("HOME"), QString::fromStdString(folder.file("alice")));
  through_link.remove(QStringLiteral("XDG_CONFIG_HOME"));

  Tarvel first({QStringLiteral("--headless")}, through_link);
  ASSERT_TRUE(first.says("receives the time")) << first.errors();
  Tarvel second({QStringLiteral("--headless"), QStringLiteral("--config"),
                 QString::fromStdString(real_home + "/.config/Tarvel/Tarvel.ini")},
                environment());
  ASSERT_TRUE(second.ends(5000));
  EXPECT_EQ(second.status(), 1) << second.errors();
  EXPECT_NE(second.errors().find("(process " + std::to_string(first.pid()) + ")"), std::string::npos)
      << second.errors();
  ::kill(first.pid(), SIGTERM);
  ASSERT_TRUE(first.ends());
  EXPECT_EQ(first.status(), 0) << first.errors();
}

TEST_F(TarvelCommand, TheSocketOfAKilledTarvelIsTakenOver) {
  {
    Tarvel killed(headless(), environment());
    ASSERT_TRUE(killed.says("opened Com1")) << killed.errors();
    ::kill(killed.pid(), SIGKILL);
    ASSERT_TRUE(killed.ends());
  }
  // Its socket and its lock file, which the kernel let go.
  ASSERT_EQ(contents(runtime()).size(), 2u) << "the killed Tarvel left no socket behind";

  Tarvel next(headless(), environment());
  ASSERT_TRUE(next.says("receives the time", 5000)) << next.errors();
  EXPECT_EQ(next.errors().find("already runs"), std::string::npos) << next.errors();
  // It holds the check now: another start is refused.
  Tarvel third(headless(), environment());
  ASSERT_TRUE(third.ends(5000));
  EXPECT_EQ(third.status(), 1) << third.errors();
  EXPECT_NE(third.errors().find("(process " + std::to_string(next.pid()) + ")"), std::string::npos) << third.errors();
  ::kill(next.pid(), SIGTERM);
  ASSERT_TRUE(next.ends());
  EXPECT_EQ(next.status(), 0);
}

// The socket of the one-Tarvel check in the runtime folder, or "".
std::string check_socket(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_socket()) return entry.path().string();
  return "";
}

// Only this user may ask the running Tarvel anything, whatever umask it was
// started with (here none at all).
TEST_F(TarvelCommand, TheSocketIsTheUsersAlone) {
  const mode_t umask_before = ::umask(0);
  Tarvel tarvel(headless(), environment());
  ::umask(umask_before);
  ASSERT_TRUE(tarvel.says("opened Com1")) << tarvel.errors();
  const std::string socket = check_socket(runtime());
  ASSERT_FALSE(socket.empty()) << "no socket in " << runtime();
  struct stat info {};
  ASSERT_EQ(::stat(socket.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u) << std::oct << info.st_mode;
  EXPECT_EQ(info.st_uid, ::geteuid());
  ::kill(tarvel.pid(), SIGTERM);
  ASSERT_TRUE(tarvel.ends());
  EXPECT_EQ(tarvel.status(), 0) << tarvel.errors();
}

// One that connects to the running Tarvel and says nothing (a start stuck
// before it asks, a stray tool) holds up no one: the next start is answered
// as usual, and the silent one is let go soon.
TEST_F(TarvelCommand, AnAskerThatSaysNothingHoldsUpNoOne) {
  Tarvel first(headless(), environment());
  ASSERT_TRUE(first.says("opened Com1")) << first.errors();
  const std::string socket = check_socket(runtime());
  ASSERT_FALSE(socket.empty()) << "no socket in " << runtime();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
  const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(silent, 0);
  ASSERT_EQ(::connect(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);

  Tarvel second(headless(), environment());
  ASSERT_TRUE(second.ends(5000)) << second.errors();
  EXPECT_EQ(second.status(), 1) << second.errors();
  EXPECT_NE(second.errors().find("tarvel: Tarvel already runs without a window on the settings file " + settings() +
                                 " (process " + std::to_string(first.pid()) + ")"),
            std::string::npos)
      << second.errors();

  pollfd ended{silent, POLLIN, 0};
  ASSERT_EQ(::poll(&ended, 1, 10000), 1) << "the silent one is still held";
  char byte = 0;
  EXPECT_EQ(::read(silent, &byte, 1), 0);
  ::close(silent);
  ::kill(first.pid(), SIGTERM);
  ASSERT_TRUE(first.ends());
  EXPECT_EQ(first.status(), 0) << first.errors();
}

// The whole road to the system's time service: headless Tarvel reads a
// master clock that runs 5 ms ahead of this PC and marks each second with
// the first character of its frame, and feeds both reference clocks of a
// private chronyd (-x, never the system's). chronyc shows the PC relative
// to the source: -5 ms, within a millisecond.
TEST_F(TarvelCommand, FeedsTheTimeServiceTheMasterClocksOffsetThroughBothClocks) {
  std::string why_not;
  const std::optional<ChronyTools> tools = find_chrony_tools(why_not);
  if (!tools) GTEST_SKIP() << why_not;
  PrivateChronyd chronyd(*tools, kOneSampleASecond);

  const std::string folder_ahead = folder.file("ahead");
  std::filesystem::create_directories(folder_ahead);
  ClocksimOnCom1 ahead(folder_ahead, {QStringLiteral("--mark"), QStringLiteral("start"), QStringLiteral("--offset-ms"),
                                      QStringLiteral("5")});
  ASSERT_TRUE(ahead.ready()) << "tarvel-clocksim made no pseudo-terminal";
  // 23 characters of 10 bits at 9600 baud: the CR is complete 23.958 ms
  // after the second the frame names began.
  ahead.write_settings(settings(), settings_lines({{Setting::LineDelay, "23.958"}}) +
                                       "[TimeService]\nChronySocket=" + chronyd.sock_path() +
                                       "\nNtpShmUnit=" + std::to_string(chronyd.shm_unit()) + "\n");

  Tarvel tarvel(headless(), environment());
  ASSERT_TRUE(tarvel.says("receives the time from Com1")) << tarvel.errors();
  constexpr double kExpected = -5e-3;
  constexpr double kTolerance = 1e-3;
  const auto shows = [&](const char* refid) {
    const auto source = chronyd.source(refid);
    return source && source->has_sample && std::fabs(source->measured_offset - kExpected) < kTolerance;
  };
  // chronyd takes a filtered sample every 8 s.
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (!(shows(PrivateChronyd::kSockRefid) && shows(PrivateChronyd::kShmRefid)) && Clock::now() < deadline)
    tarvel.says("never said", 500);
  for (const auto& source : chronyd.sources())
    std::printf("chronyd: %s %s, offset %+.3f ms\n", source.refid.c_str(),
                source.has_sample ? "sampled" : "no sample yet", source.measured_offset * 1e3);
  EXPECT_TRUE(shows(PrivateChronyd::kSockRefid)) << tarvel.errors() << chronyd.log();
  EXPECT_TRUE(shows(PrivateChronyd::kShmRefid)) << tarvel.errors() << chronyd.log();
  EXPECT_EQ(tarvel.errors().find("tarvel: feed "), std::string::npos) << "a feed failed:\n" << tarvel.errors();

  ::kill(tarvel.pid(), SIGTERM);
  ASSERT_TRUE(tarvel.ends());
  EXPECT_EQ(tarvel.status(), 0) << tarvel.errors();
}

}  // namespace
}  // namespace tarvel::testing
