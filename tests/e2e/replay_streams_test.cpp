// Sample streams of the master clock replayed by tarvel-clocksim through a
// real pseudo-terminal into the real receive road: the real serial port and
// settings store, with a recording clock standing in for the PC's clock
// (tests never set it). Each stream's expected clock settings, failures told
// and captions sit beside it in tests/data (written by make_streams.py).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/build_paths.h"
#include "support/link_fixture.h"
#include "support/raw_controls.h"

namespace tarvel::testing {
namespace {

constexpr int kComNumber = 3;

std::string data_path(const std::string& name) { return test_data_dir() + "/" + name; }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The expected lines, without the comment lines.
std::vector<std::string> expected_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

// C-style quoting as in the expected files, so that blanks and control
// characters show.
std::string quote_text(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c >= 0x20 && c <= 0x7e) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out + "\"";
}

// The kind of failure a notice tells, as the expected files name them.
std::string kind_told(const std::string& notice) {
  if (notice.find("does not name the second after") != std::string::npos) return "frames disagree";
  if (notice.find("is not a time of day") != std::string::npos) return "time unreadable";
  if (notice.find("is not a date") != std::string::npos) return "date unreadable";
  if (notice.find("names neither a time of day nor a date") != std::string::npos) return "nothing named";
  return quote_text(notice);
}

// tarvel-clocksim replaying one file, holding it back until told to go.
class Simulator {
 public:
  explicit Simulator(const std::string& replay_file) {
    process_.start(QString::fromStdString(clocksim_program()),
                   {"--replay", QString::fromStdString(replay_file), "--rate", "line", "--hold", "--keep-open"});
  }
  ~Simulator() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
  }
  // The pseudo-terminal's device from the first line, or "" when none came.
  std::string device() {
    if (!process_.waitForStarted(5000)) return "";
    while (!process_.canReadLine())
      if (!process_.waitForReadyRead(5000)) return "";
    const QByteArray line = process_.readLine().trimmed();
    if (!line.startsWith("device ")) return "";
    return line.mid(7).toStdString();
  }
  void go() { process_.write("go\n"); }
  // Stops it and returns the lines it decoded after the device line.
  std::string stop() {
    process_.terminate();
    process_.waitForFinished(5000);
    return process_.readAllStandardOutput().toStdString();
  }

 private:
  QProcess process_;
};

class ReplayedStream : public ::testing::TestWithParam<std::string> {};

TEST_P(ReplayedStream, GivesTheExpectedClockCallsAndCaptions) {
  const std::string name = GetParam();
  const std::string stream = read_file(data_path(name + ".stream"));
  ASSERT_FALSE(stream.empty()) << name;

  Simulator simulator(data_path(name + ".stream"));
  const std::string device = simulator.device();
  ASSERT_FALSE(device.empty()) << "tarvel-clocksim printed no device";

  LinkFixture link({{kComNumber, device}});
  link.select_port(kComNumber);
  ASSERT_TRUE(link.port.is_open()) << ::testing::PrintToString(link.alerts.events);
  link.panel.controls.UpdateVal.set_text("1");
  link.panel.controls.UpdateEnable.set_value(1);

  // Clock calls and notices come before the caption of the same frame: take
  // them in as each caption is written. A frame without a date that reads
  // sets the time of day on a day that depends on when the test runs: the
  // expected file says "set nearest" and the time, and only the time is
  // compared.
  const std::vector<std::string> expected = expected_lines(data_path(name + ".expected"));
  std::vector<std::string> seen;
  std::size_t calls_seen = 0;
  std::size_t notices_seen = 0;
  auto take_calls_and_notices = [&] {
    for (; calls_seen < link.clock.calls.size(); ++calls_seen) {
      std::string call = link.clock.calls[calls_seen];
      const bool any_day = seen.size() < expected.size() && expected[seen.size()].starts_with("clock \"set nearest ");
      if (any_day) call = "set nearest " + call.substr(call.size() - 8);
      seen.push_back("clock " + quote_text(call));
    }
    for (; notices_seen < link.notifier.notices.size(); ++notices_seen)
      seen.push_back("told " + kind_told(link.notifier.notices[notices_seen]));
  };
  link.panel.controls.Timedis.set_observer([&] {
    take_calls_and_notices();
    seen.push_back("display " + quote_text(link.panel.controls.Timedis.caption()));
  });

  simulator.go();
  ASSERT_TRUE(link.pump_events(stream.size(), std::chrono::seconds(20)))
      << "port events: " << link.events << " of " << stream.size();
  take_calls_and_notices();

  EXPECT_EQ(seen, expected);
  // Whatever the line brought, no message holds a control character raw.
  for (const auto* lines : {&link.notifier.notices, &link.log.lines})
    for (const std::string& line : *lines) EXPECT_FALSE(holds_raw_control(line)) << quote_text(line);
  // One event per byte, and nothing went wrong on the way.
  EXPECT_EQ(link.events, stream.size());
  EXPECT_TRUE(link.alerts.events.empty()) << ::testing::PrintToString(link.alerts.events);
  // Receiving sends nothing back to the clock.
  EXPECT_EQ(simulator.stop(), "");
}

// Every stream in tests/data, by name: a stream added there is replayed
// without a word here.
std::vector<std::string> stream_names() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(test_data_dir()))
    if (entry.path().extension() == ".stream") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SampleStreams, AreFoundInTheDataFolder) {
  // A wrong folder would leave the suite above with no stream at all.
  const auto names = stream_names();
  EXPECT_NE(std::find(names.begin(), names.end(), "good_frames"), names.end()) << ::testing::PrintToString(names);
}

INSTANTIATE_TEST_SUITE_P(SampleStreams, ReplayedStream, ::testing::ValuesIn(stream_names()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tarvel::testing
