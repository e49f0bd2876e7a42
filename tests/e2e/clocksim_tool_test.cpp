// tarvel-clocksim as a program: the frames it sends on its pseudo-terminal or
// on a device given to it, what it prints for what it receives, how it stops,
// and how it refuses bad command lines. It never sets the PC's clock; these
// tests only read what it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/byte_string.h"
#include "support/build_paths.h"
#include "support/local_zone.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace tarvel::testing {
namespace {

using namespace std::chrono_literals;

class Clocksim {
 public:
  explicit Clocksim(const QStringList& args,
                    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    process_.setProcessEnvironment(environment);
    process_.start(QString::fromStdString(clocksim_program()), args);
  }
  ~Clocksim() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  // The next line on standard output without its line end; "" when none came.
  std::string next_line(int timeout_ms = 5000) {
    while (!process_.canReadLine())
      if (!process_.waitForReadyRead(timeout_ms)) return "";
    return process_.readLine().trimmed().toStdString();
  }
  std::string device() {
    const std::string line = next_line();
    return line.rfind("device ", 0) == 0 ? line.substr(7) : "";
  }
  bool finished(int timeout_ms = 5000) { return process_.waitForFinished(timeout_ms); }
  int exit_code() const { return process_.exitCode(); }
  bool exited_normally() const { return process_.exitStatus() == QProcess::NormalExit; }
  std::string errors() { return process_.readAllStandardError().toStdString(); }
  pid_t pid() const { return static_cast<pid_t>(process_.processId()); }
  QProcess& process() { return process_; }

 private:
  QProcess process_;
};

// Reads from a descriptor until `count` bytes came or the time is up.
std::string read_bytes(int fd, std::size_t count, std::chrono::milliseconds timeout) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN)) continue;
    char buf[64];
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, count - got.size()));
    if (n > 0) got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// CPU seconds a process has used so far, from /proc.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  // Fields from the state on: utime and stime are the 12th and 13th.
  for (int i = 1; i <= 13 && rest >> field; ++i) {
    if (i == 12) utime = std::stoll(field);
    if (i == 13) stime = std::stoll(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// "12-16-26": month, day and year digits of the local date.
std::string local_date(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char date[16];
  std::strftime(date, sizeof date, "%m-%d-%y", &local);
  return date;
}

// The PC's clock in whole seconds. time() may lag the second that has just
// begun by a few milliseconds, and frames go out right on it.
std::time_t precise_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

// "14:05:09".
std::string local_time_of_day(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char time[16];
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  return time;
}

struct LiveCase {
  const char* name;
  QStringList extra;
  bool with_date;
};

class LiveFrames : public ::testing::TestWithParam<LiveCase> {};

TEST_P(LiveFrames, OneFrameASecondFromThePcsLocalTime) {
  QStringList args{"--count", "2"};
  args += GetParam().extra;
  Clocksim sim(args);
  const std::string device = sim.device();
  ASSERT_FALSE(device.empty());
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << device;
  const std::time_t start = precise_now();
  const std::string frames = read_bytes(fd, 46, 5s);
  const std::time_t end = precise_now();
  ::close(fd);
  ASSERT_EQ(frames.size(), 46u) << frames;
  ASSERT_TRUE(sim.finished()) << "it did not stop after --count 2";
  EXPECT_EQ(sim.exit_code(), 0) << sim.errors();

  const std::regex dated(R"((\d\d)-(\d\d)-(\d\d)  .{4}(\d\d):(\d\d):(\d\d)\r)");
  const std::regex undated(R"( {8}  .{4}(\d\d):(\d\d):(\d\d)\r)");
  int previous_second = -1;
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string frame = frames.substr(i * 23, 23);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(frame, m, GetParam().with_date ? dated : undated)) << to_hex(frame);
    const int second = std::stoi(m[m.size() - 1]);
    if (previous_second >= 0) {
      EXPECT_EQ(second, (previous_second + 1) % 60) << "frames one second apart";
    }
    previous_second = second;
    // The PC's local time of day at some second while the frames came.
    bool time_seen = false;
    for (std::time_t t = start - 1; t <= end; ++t) time_seen |= frame.substr(14, 8) == local_time_of_day(t);
    EXPECT_TRUE(time_seen) << frame.substr(14, 8);
    if (GetParam().with_date) {
      // The PC's local date when the frame went out, which may be either side
      // of a midnight passed during the test.
      const std::string date = frame.substr(0, 8);
      EXPECT_TRUE(date == local_date(start) || date == local_date(end)) << date;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, LiveFrames,
                         ::testing::Values(LiveCase{"with_date", {}, true},
                                           LiveCase{"without_date", {"--no-date"}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The PC's clock in nanoseconds.
long long pc_now_ns() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// A frame as it arrived, with the PC's time when the read that brought its
// first character and the one that brought its CR returned.
struct Arrival {
  std::string frame;
  long long first_ns = 0;
  long long cr_ns = 0;
};

// Reads `count` frames from a descriptor, taking the time of each read.
std::vector<Arrival> read_frames(int fd, std::size_t count, std::chrono::milliseconds timeout) {
  std::vector<Arrival> frames;
  Arrival current;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (frames.size() < count && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN)) continue;
    char buf[64];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    const long long at = pc_now_ns();
    for (ssize_t i = 0; i < n; ++i) {
      if (current.frame.empty()) current.first_ns = at;
      current.frame.push_back(buf[i]);
      if (buf[i] != '\r') continue;
      current.cr_ns = at;
      frames.push_back(std::move(current));
      current = Arrival{};
    }
  }
  return frames;
}

// The second a frame names, read in UTC (the simulator's zone in these
// tests); -1 for no frame. A frame without date names the time of day
// nearest to `near_ns`.
long long named_second(const std::string& frame, long long near_ns) {
  std::smatch m;
  static const std::regex kFrame(R"((\d\d-\d\d-\d\d| {8})  .{4}(\d\d):(\d\d):(\d\d)\r)");
  if (!std::regex_match(frame, m, kFrame)) return -1;
  const long long time_of_day = std::stoll(m[2]) * 3600 + std::stoll(m[3]) * 60 + std::stoll(m[4]);
  const long long near = near_ns / 1'000'000'000LL;
  long long second = near - near % 86'400 + time_of_day;
  if (m[1].str()[0] != ' ') {
    const std::string date = m[1];
    second = testing::utc("20" + date.substr(6, 2) + "-" + date.substr(0, 5) + " " + m[2].str() + ":" + m[3].str() +
                          ":" + m[4].str())
                 .tv_sec;
  }
  if (second - near > 43'200) second -= 86'400;
  if (near - second > 43'200) second += 86'400;
  return second;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct MarkCase {
  const char* name;
  QStringList args;
  // When the CR is complete, from the second the frame names.
  double cr_after_ms;
  bool character_by_character;
  friend void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }
};

class MarkedFrames : public ::testing::TestWithParam<MarkCase> {};

// The bounds are wide for a shared machine, yet narrower than a frame's 24
// ms, so that a wrong marking or a wrong sign of the offset shows; how
// exactly the simulator paces is clocksim_pacing_bench's to tell.
TEST_P(MarkedFrames, TheCrArrivesWhenTheMarkingAndTheOffsetSay) {
  const MarkCase& c = GetParam();
  QProcessEnvironment utc = QProcessEnvironment::systemEnvironment();
  utc.insert("TZ", testing::kUtc);
  Clocksim sim(c.args, utc);
  const std::string device = sim.device();
  ASSERT_FALSE(device.empty());
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << device;
  const std::vector<Arrival> frames = read_frames(fd, 3, 10s);
  ::close(fd);
  ASSERT_EQ(frames.size(), 3u) << sim.errors();
  // Waiting between the characters is sleeping, not spinning: a spinning
  // wait would take most of the seconds the frames took.
  EXPECT_LT(cpu_seconds(sim.pid()), 0.3);

  std::vector<double> late_ms, spread_ms;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const long long second = named_second(frames[i].frame, frames[i].cr_ns);
    ASSERT_GE(second, 0) << to_hex(frames[i].frame);
    if (i > 0) {
      EXPECT_EQ(second, named_second(frames[i - 1].frame, frames[i - 1].cr_ns) + 1) << "frames one second apart";
    }
    late_ms.push_back(static_cast<double>(frames[i].cr_ns - second * 1'000'000'000LL) / 1e6 - c.cr_after_ms);
    spread_ms.push_back(static_cast<double>(frames[i].cr_ns - frames[i].first_ns) / 1e6);
  }
  const std::string seen = "CR late by " + ::testing::PrintToString(late_ms) + " ms, first character to CR " +
                           ::testing::PrintToString(spread_ms) + " ms";
  // Never early: the CR is read after it was written.
  EXPECT_GE(median(late_ms), -1.0) << seen;
  EXPECT_LE(median(late_ms), 15.0) << seen;
  if (c.character_by_character) {
    // 22 characters after the first one take 22.9 ms on the line.
    EXPECT_GE(median(spread_ms), 15.0) << seen;
  } else {
    EXPECT_LE(median(spread_ms), 5.0) << seen;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Markings, MarkedFrames,
    ::testing::Values(MarkCase{"start_5_ms_ahead", {"--mark", "start", "--offset-ms", "5"}, 23000.0 / 960 - 5, true},
                      MarkCase{"end", {"--mark", "end"}, 0, true},
                      MarkCase{"whole_250_ms_behind_without_date", {"--offset-ms", "-250", "--no-date"}, 250, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Clocksim, SendsOnADeviceGivenToItAndDecodesWhatComesBack) {
  PtyPair line;
  Clocksim sim({"--device", QString::fromStdString(line.slave_path()), "--count", "1", "--keep-open"});
  ASSERT_EQ(sim.device(), line.slave_path());
  const ByteString frame = line.read(23, 5s);
  ASSERT_EQ(frame.size(), 23u);
  EXPECT_EQ(frame.substr(8, 2), "  ");
  EXPECT_EQ(frame[22], '\r');

  ByteString relay = bytes({5, 30, 0, 0, 59, 59, 12, 7, 0});
  relay += "$VR-306K";
  line.write(relay + "xyz");
  EXPECT_EQ(sim.next_line(), "relay 05:30 00:00 59:59 12:07");
  // Bytes that are no message are told once the line has gone quiet.
  EXPECT_EQ(sim.next_line(), "unknown 78 79 7a");
}

TEST(Clocksim, EndsWithAnErrorWhenTheDeviceGoesAwayInsteadOfSpinning) {
  PtyPair line;
  Clocksim sim({"--device", QString::fromStdString(line.slave_path()), "--hold"});
  ASSERT_EQ(sim.device(), line.slave_path());
  line.close_master();
  ASSERT_TRUE(sim.finished());
  EXPECT_EQ(sim.exit_code(), 1);
  EXPECT_NE(sim.errors().find("went away"), std::string::npos);
}

// A recorded stream of frames a master clock sent.
QString good_frames() { return QString::fromStdString(test_data_dir() + "/good_frames.stream"); }

struct WaitCase {
  const char* name;
  QStringList args;
};

class Waiting : public ::testing::TestWithParam<WaitCase> {};

TEST_P(Waiting, UsesNoProcessorTime) {
  Clocksim sim(GetParam().args);
  ASSERT_FALSE(sim.device().empty());
  const double before = cpu_seconds(sim.pid());
  std::this_thread::sleep_for(1500ms);
  // A loop that spins would use most of that time.
  EXPECT_LT(cpu_seconds(sim.pid()) - before, 0.1);
}

// Held back, and sending while nobody has the pseudo-terminal open.
INSTANTIATE_TEST_SUITE_P(
    Modes, Waiting,
    ::testing::Values(WaitCase{"held", {"--hold"}}, WaitCase{"live_nobody_listening", {}},
                      WaitCase{"replay_nobody_listening", {"--replay", good_frames(), "--loop", "--rate", "line"}},
                      WaitCase{"bytewise_nobody_listening", {"--no-date", "--rate", "line", "--bytewise"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Clocksim, KeepsNothingForAPseudoTerminalNobodyHasOpen) {
  Clocksim sim({});
  const std::string device = sim.device();
  ASSERT_FALSE(device.empty());
  // Frames went out for at least two seconds had anyone listened.
  std::this_thread::sleep_for(2500ms);
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << device;
  const std::time_t opened = precise_now();
  const std::string first = read_bytes(fd, 23, 3s);
  ::close(fd);
  ASSERT_EQ(first.size(), 23u);
  // The first frame to arrive is a fresh one, not one kept from before.
  bool fresh = false;
  for (std::time_t t = opened; t <= opened + 2; ++t) fresh |= first.substr(14, 8) == local_time_of_day(t);
  EXPECT_TRUE(fresh) << first.substr(14, 8) << " arrived at " << local_time_of_day(opened);
}

class StopSignals : public ::testing::TestWithParam<int> {};

TEST_P(StopSignals, StopCleanlyAndRemoveTheLink) {
  testing::TempDir dir;
  const std::string link = dir.file("com3");
  Clocksim sim({"--link", QString::fromStdString(link)});
  const std::string device = sim.device();
  ASSERT_FALSE(device.empty());
  char target[256] = {};
  ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), device);

  ::kill(sim.pid(), GetParam());
  ASSERT_TRUE(sim.finished());
  EXPECT_TRUE(sim.exited_normally());
  EXPECT_EQ(sim.exit_code(), 0);
  struct stat st {};
  EXPECT_NE(::lstat(link.c_str(), &st), 0) << "the link is left behind";
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignals, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "sigterm" : "sigint"; });

struct RefusalCase {
  const char* name;
  QStringList args;
  int exit_code;
  const char* says;
};

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, SayWhatIsWrongAndSendNothing) {
  Clocksim sim(GetParam().args);
  ASSERT_TRUE(sim.finished());
  EXPECT_EQ(sim.exit_code(), GetParam().exit_code);
  EXPECT_NE(sim.errors().find(GetParam().says), std::string::npos);
  EXPECT_EQ(sim.next_line(100), "") << "nothing on standard output";
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, Refusals,
    ::testing::Values(
        RefusalCase{"unknown_option", {"--fast"}, 2, "unknown option \"--fast\""},
        RefusalCase{"rate_zero", {"--rate", "0"}, 2, "--rate takes"},
        RefusalCase{"rate_text", {"--rate", "fast"}, 2, "--rate takes"},
        RefusalCase{"count_negative", {"--count", "-1"}, 2, "--count takes"},
        RefusalCase{"value_missing", {"--replay"}, 2, "--replay needs a value"},
        RefusalCase{"bytewise_alone", {"--bytewise"}, 2, "--bytewise goes with --rate line"},
        RefusalCase{"mark_middle", {"--mark", "middle"}, 2, "--mark takes \"start\" or \"end\", not \"middle\""},
        RefusalCase{"mark_with_replay", {"--mark", "end", "--replay", good_frames()}, 2, "--mark is for live frames"},
        RefusalCase{"mark_with_rate", {"--mark", "start", "--rate", "line"}, 2, "it cannot go with --rate"},
        RefusalCase{
            "offset_with_rate", {"--offset-ms", "5", "--rate", "2"}, 2, "--offset-ms is for live frames on the second"},
        RefusalCase{"offset_exponent", {"--offset-ms", "1e3"}, 2, "--offset-ms takes milliseconds"},
        RefusalCase{"offset_not_a_number", {"--offset-ms", "nan"}, 2, "--offset-ms takes milliseconds"},
        RefusalCase{"offset_beyond_a_day", {"--offset-ms", "-86400000.001"}, 2, "at most 86400000 (a day)"},
        RefusalCase{"offset_below_a_nanosecond", {"--offset-ms", "0.0000005"}, 2, "at most six decimals"},
        RefusalCase{"link_with_device", {"--device", "/dev/null", "--link", "/tmp/x"}, 2, "--link"},
        RefusalCase{"no_such_device", {"--device", "/nonexistent/ttyUSB9"}, 1, "/nonexistent/ttyUSB9"},
        RefusalCase{"no_such_replay", {"--replay", "/nonexistent/frames.stream"}, 1, "/nonexistent/frames.stream"}),
    [](const auto& info) { return std::string(info.param.name); });

// --help and --version answer on standard output and end at once, without
// opening a line; the version is Tarvel's own, as the two are built together.
TEST(Clocksim, AnswersHelpAndVersionAndEnds) {
  QProcess tarvel;
  tarvel.start(QString::fromStdString(tarvel_program()), {QStringLiteral("--version")});
  ASSERT_TRUE(tarvel.waitForFinished(5000));
  const std::string tarvel_version = tarvel.readAllStandardOutput().trimmed().toStdString();
  ASSERT_TRUE(tarvel_version.starts_with("tarvel ")) << tarvel_version;

  Clocksim version({QStringLiteral("--version")});
  ASSERT_TRUE(version.finished());
  EXPECT_EQ(version.exit_code(), 0);
  EXPECT_EQ(version.next_line(100), "tarvel-clocksim " + tarvel_version.substr(7));
  EXPECT_EQ(version.next_line(100), "");
  EXPECT_EQ(version.errors(), "");

  Clocksim help({QStringLiteral("--help")});
  ASSERT_TRUE(help.finished());
  EXPECT_EQ(help.exit_code(), 0);
  EXPECT_TRUE(help.next_line(100).starts_with("usage: tarvel-clocksim"));
}

TEST(Clocksim, LeavesAFileInThePlaceOfTheLinkAlone) {
  testing::TempDir dir;
  const std::string path = dir.file("Com3");
  std::ofstream(path) << "keep me";
  Clocksim sim({"--link", QString::fromStdString(path)});
  ASSERT_TRUE(sim.finished());
  EXPECT_EQ(sim.exit_code(), 1);
  EXPECT_NE(sim.errors().find("not a symbolic link"), std::string::npos);
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "keep me");
}

}  // namespace
}  // namespace tarvel::testing
