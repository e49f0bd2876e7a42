// The tarvel program from its command line, as a service or a terminal
// starts it: --headless with no display at all, --config, the stop signals,
// one Tarvel per settings file, and the answers that end it at once. The
// real program runs against tarvel-clocksim on a pseudo-terminal mapped to
// Com1, with clock updates off in its settings.
//
// Tarvel holds the real system clock: this check runs only through
// scripts/without_sys_time.sh (no right to set the clock), and so does every
// program it starts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "program/single_instance.h"
#include "support/clocksim_on_com1.h"
#include "support/open_watch.h"
#include "support/private_chronyd.h"
#include "support/scoped_variable.h"
#include "support/tarvel_process.h"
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

  // One run of the real program with `arguments`, with no display of any
  // kind, and home and the per-user settings folder in the empty home folder;
  // `environment` changes more.
  TarvelProcess run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) const {
    std::vector<std::string> all = tarvel_environment(folder.path());
    all.insert(all.end(), environment.begin(), environment.end());
    return TarvelProcess(tarvel_command(arguments), all);
  }
  std::vector<std::string> headless() const { return {"--headless", "--config", settings()}; }

  TempDir folder;
  ClocksimOnCom1 clocksim{folder.path()};
};

// How long the program took from a stop signal to its end.
struct Stop {
  int signal_number;
  const char* name;
};

TEST_F(TarvelCommand, RunsWithoutADisplayTakesTheTimeAndEndsCleanlyOnEachStopSignal) {
  for (const Stop stop : {Stop{SIGTERM, "SIGTERM"}, Stop{SIGINT, "SIGINT"}}) {
    SCOPED_TRACE(stop.name);
    TarvelProcess tarvel = run(headless());
    ASSERT_TRUE(tarvel.says("opened Com1 (" + com1() + ")")) << tarvel.errors().bytes();
    // The first complete frame is told with its time.
    ASSERT_TRUE(tarvel.says("receives the time from Com1 (" + com1() + "): ")) << tarvel.errors().bytes();
    const auto sent = Clock::now();
    ASSERT_EQ(::kill(tarvel.pid(), stop.signal_number), 0);
    // A generous bound: the figure itself is printed below.
    ASSERT_TRUE(tarvel.ends(5000)) << tarvel.errors().bytes();
    const auto took = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    std::printf("headless Tarvel ended %.1f ms after %s\n", took, stop.name);
    EXPECT_EQ(tarvel.status(), 0) << tarvel.errors().bytes();
    EXPECT_NE(tarvel.errors().bytes().find(std::string("ending on ") + stop.name), std::string::npos)
        << tarvel.errors().bytes();
    // Every line is Tarvel's own: no box, no Qt warning about a display.
    std::istringstream lines(tarvel.errors().bytes());
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("tarvel: ", 0), 0u) << line;
  }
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

  TarvelProcess tarvel = run(headless());
  const std::string told = "receives the time from Com1 (" + garbled.com1() + "): ";
  ASSERT_TRUE(tarvel.says(told + "\"\\x1b]0;pw20n\\x07     10:00:00\"\n", 15000)) << tarvel.errors().bytes();
  EXPECT_EQ(tarvel.errors().bytes().find(told), tarvel.errors().bytes().rfind(told)) << tarvel.errors().bytes();
  for (const char c : tarvel.errors().bytes()) EXPECT_FALSE((c >= 0 && c < 0x20 && c != '\n') || c == 0x7f) << int(c);
  ::kill(tarvel.pid(), SIGTERM);
  ASSERT_TRUE(tarvel.ends());
}

TEST_F(TarvelCommand, ReadsAndWritesOnlyTheSettingsFileItIsGiven) {
  TarvelProcess tarvel = run(headless());
  ASSERT_TRUE(tarvel.says("receives the time")) << tarvel.errors().bytes();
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

  TarvelProcess tarvel({TARVEL_WITHOUT_SYS_TIME, "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--",
                        TARVEL_BINARY_PATH, "--headless", "--config", file},
                       tarvel_environment(folder.path()));
  ASSERT_TRUE(tarvel.says("receives the time")) << tarvel.errors().bytes();
  ::kill(tarvel.pid(), SIGTERM);
  ASSERT_TRUE(tarvel.ends());
  EXPECT_EQ(tarvel.status(), 0) << tarvel.errors().bytes();
  EXPECT_NE(tarvel.errors().bytes().find("tarvel: Tarvel may not write its settings file " + file + " (the folder " +
                                         readable +
                                         ": permission denied). It runs on the settings as "
                                         "they stand and saves no change.\n"),
            std::string::npos)
      << tarvel.errors().bytes();
  // Told once, at the start, and not again at each of the startup's saves.
  EXPECT_EQ(tarvel.errors().bytes().find("could not"), std::string::npos) << tarvel.errors().bytes();
  EXPECT_EQ(read_all(file), before);
  EXPECT_TRUE(same_time(modified(file), modified_before));
}

// Each answers at once, before any settings or port: nothing is opened and
// nothing made, and no display is needed.
TEST_F(TarvelCommand, HelpVersionAndWrongCommandLinesEndAtOnce) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string on_output;
    std::string on_errors;
  };
  const std::string config = settings();
  const Case cases[] = {
      {{"--version"}, 0, "tarvel 6.0\n", ""},
      {{"--headless", "--config", config, "--version"}, 0, "tarvel 6.0\n", ""},
      {{"--help"}, 0, "usage: tarvel [--headless] [--config FILE]\n", ""},
      {{"--headless", "--help"}, 0, "--config FILE  use the settings file FILE", ""},
      {{"--headles"}, 2, "", "tarvel: unknown option '--headles'\nusage: tarvel [--headless]"},
      {{"--headless", "-x"}, 2, "", "tarvel: unknown option '-x'\nusage: "},
      {{"--headless", "--config"}, 2, "", "tarvel: --config needs a settings file"},
      {{"--config=", "--headless"}, 2, "", "not an empty name"},
      {{"--config", config, "--config", config}, 2, "", "--config is given twice"},
      {{"Tarvel.ini"}, 2, "", "tarvel: unexpected argument 'Tarvel.ini'\nusage: "},
  };
  OpenWatch watch;
  ASSERT_TRUE(watch.watch(settings()));
  ASSERT_TRUE(watch.watch(pty()));
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    TarvelProcess tarvel = run(c.arguments);
    ASSERT_TRUE(tarvel.ends());
    EXPECT_EQ(tarvel.status(), c.status);
    const std::string output = tarvel.output().bytes();
    if (c.on_output.empty()) {
      EXPECT_EQ(output, "");
    }
    EXPECT_NE(output.find(c.on_output), std::string::npos) << output;
    if (c.on_errors.empty()) {
      EXPECT_EQ(tarvel.errors().bytes(), "");
    }
    EXPECT_NE(tarvel.errors().bytes().find(c.on_errors), std::string::npos) << tarvel.errors().bytes();
  }
  EXPECT_EQ(watch.opened(), std::vector<std::string>{});
  EXPECT_EQ(contents(home()), std::vector<std::string>{});
  EXPECT_EQ(contents(runtime()), std::vector<std::string>{});
}

// A box waits for its OK in a loop of its own; a stop signal ends that loop
// and the startup's later boxes at once, and then the program.
TEST_F(TarvelCommand, TheWindowEndsOnAStopSignalWhileAStartupBoxWaits) {
  std::ofstream(settings(), std::ios::app) << "[Ports]\nCom2=" << folder.file("no-such-device") << "\n"
                                           << settings_lines({{Setting::Qorcomm, "2"}, {Setting::TZ, "abc"}});
  TarvelProcess tarvel = run({"--config", settings()}, {"QT_QPA_PLATFORM=offscreen"});
  // Logged just before the port selection's box.
  ASSERT_TRUE(tarvel.says("port selection: Com2 (")) << tarvel.errors().bytes();
  ASSERT_EQ(::kill(tarvel.pid(), SIGTERM), 0);
  ASSERT_TRUE(tarvel.ends(5000)) << tarvel.errors().bytes();
  EXPECT_EQ(tarvel.status(), 0) << tarvel.errors().bytes();
  EXPECT_NE(tarvel.errors().bytes().find("ending on SIGTERM"), std::string::npos) << tarvel.errors().bytes();
}

// Without --headless, no display is a plain message, not Qt's abort.
TEST_F(TarvelCommand, TheWindowWithoutADisplaySaysToUseHeadless) {
  OpenWatch watch;
  ASSERT_TRUE(watch.watch(settings()));
  TarvelProcess tarvel = run({"--config", settings()});
  ASSERT_TRUE(tarvel.ends());
  EXPECT_EQ(tarvel.status(), 1);
  EXPECT_EQ(tarvel.errors().bytes(),
            "tarvel: There is no display to show Tarvel's window on (DISPLAY and WAYLAND_DISPLAY "
            "are not set). To run Tarvel without a window, start it with --headless.\n");
  EXPECT_EQ(watch.opened(), std::vector<std::string>{});
}

TEST_F(TarvelCommand, ASecondOnTheSameSettingsIsRefusedWithoutTouchingThem) {
  TarvelProcess first = run(headless());
  ASSERT_TRUE(first.says("receives the time")) << first.errors().bytes();
  const std::string before = read_all(settings());
  const timespec modified_before = modified(settings());
  OpenWatch watch;
  ASSERT_TRUE(watch.watch(settings()));
  ASSERT_TRUE(watch.watch(pty()));

  TarvelProcess second = run(headless());
  ASSERT_TRUE(second.ends(5000));
  EXPECT_EQ(second.status(), 1);
  EXPECT_NE(second.errors().bytes().find("tarvel: Tarvel already runs without a window on the settings file " +
                                         settings() + " (process " + std::to_string(first.pid()) + ")"),
            std::string::npos)
      << second.errors().bytes();
  EXPECT_NE(second.errors().bytes().find("--config FILE"), std::string::npos) << second.errors().bytes();
  EXPECT_EQ(watch.opened(), std::vector<std::string>{});
  EXPECT_EQ(read_all(settings()), before);
  EXPECT_TRUE(same_time(modified(settings()), modified_before));

  // The first goes on.
  ::kill(first.pid(), SIGTERM);
  ASSERT_TRUE(first.ends());
  EXPECT_EQ(first.status(), 0);
}

TEST_F(TarvelCommand, TheSocketOfAKilledTarvelIsTakenOver) {
  {
    TarvelProcess killed = run(headless());
    ASSERT_TRUE(killed.says("opened Com1")) << killed.errors().bytes();
    ::kill(killed.pid(), SIGKILL);
    ASSERT_TRUE(killed.ends());
  }
  ASSERT_EQ(contents(runtime()).size(), 1u) << "the killed Tarvel left no socket behind";

  TarvelProcess next = run(headless());
  ASSERT_TRUE(next.says("receives the time", 5000)) << next.errors().bytes();
  EXPECT_EQ(next.errors().bytes().find("already runs"), std::string::npos) << next.errors().bytes();
  // It holds the check now: another start is refused.
  TarvelProcess third = run(headless());
  ASSERT_TRUE(third.ends(5000));
  EXPECT_EQ(third.status(), 1) << third.errors().bytes();
  EXPECT_NE(third.errors().bytes().find("(process " + std::to_string(next.pid()) + ")"), std::string::npos)
      << third.errors().bytes();
  ::kill(next.pid(), SIGTERM);
  ASSERT_TRUE(next.ends());
  EXPECT_EQ(next.status(), 0);
}

// The socket of the one-Tarvel check, for the runtime folder the tests give.
std::string check_socket(const std::string& settings, const std::string& runtime) {
  ScopedVariable in_runtime("XDG_RUNTIME_DIR", runtime.c_str());
  return SingleInstance::socket_path(settings).toStdString();
}

TEST_F(TarvelCommand, TheSocketIsTheUsersAlone) {
  TarvelProcess tarvel = run(headless());
  ASSERT_TRUE(tarvel.says("opened Com1")) << tarvel.errors().bytes();
  struct stat socket {};
  ASSERT_EQ(::stat(check_socket(settings(), runtime()).c_str(), &socket), 0);
  EXPECT_TRUE(S_ISSOCK(socket.st_mode));
  EXPECT_EQ(socket.st_mode & 077, 0u) << std::oct << socket.st_mode;
  EXPECT_EQ(socket.st_uid, ::geteuid());
  ::kill(tarvel.pid(), SIGTERM);
  ASSERT_TRUE(tarvel.ends());
}

// A program that holds the socket but never answers (a Tarvel stuck, say)
// is in the way: the start is refused within about a second, and told how
// to go on.
TEST_F(TarvelCommand, ASocketNobodyAnswersOnRefusesTheStartSoon) {
  const std::string path = check_socket(settings(), runtime());
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);

  const auto started = Clock::now();
  TarvelProcess tarvel = run(headless());
  ASSERT_TRUE(tarvel.ends(10000)) << tarvel.errors().bytes();
  const auto took = std::chrono::duration<double>(Clock::now() - started).count();
  EXPECT_EQ(tarvel.status(), 1) << tarvel.errors().bytes();
  EXPECT_NE(tarvel.errors().bytes().find("seems to run on the settings file " + settings() +
                                         " but does not answer. If no Tarvel runs, remove " + path),
            std::string::npos)
      << tarvel.errors().bytes();
  EXPECT_LT(took, 5.0);
  ::close(listener);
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
  ahead.write_settings(settings(), settings_lines({{Setting::LineDelay, "23.958"},
                                                   {Setting::ChronySocket, chronyd.sock_path()},
                                                   {Setting::NtpShmUnit, std::to_string(chronyd.shm_unit())}}));

  TarvelProcess tarvel = run(headless());
  ASSERT_TRUE(tarvel.says("receives the time from Com1")) << tarvel.errors().bytes();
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
  EXPECT_TRUE(shows(PrivateChronyd::kSockRefid)) << tarvel.errors().bytes() << chronyd.log();
  EXPECT_TRUE(shows(PrivateChronyd::kShmRefid)) << tarvel.errors().bytes() << chronyd.log();
  EXPECT_EQ(tarvel.errors().bytes().find("tarvel: feed "), std::string::npos) << "a feed failed:\n"
                                                                              << tarvel.errors().bytes();

  ::kill(tarvel.pid(), SIGTERM);
  ASSERT_TRUE(tarvel.ends());
  EXPECT_EQ(tarvel.status(), 0) << tarvel.errors().bytes();
}

}  // namespace
}  // namespace tarvel::testing
