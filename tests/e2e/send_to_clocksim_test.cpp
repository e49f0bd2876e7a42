// SEND and SEND TIMES with tarvel-clocksim on the other side of a real
// pseudo-terminal: the simulated master clock decodes every message and
// checks every checksum, in its own process, as a real clock would.
#include <gtest/gtest.h>

#include <QProcess>
#include <array>
#include <string>
#include <vector>

#include "receiver/config_batch.h"
#include "relay/relay_message.h"
#include "support/build_paths.h"
#include "support/link_fixture.h"
#include "support/worked_batches.h"

namespace tarvel {
namespace {

using Lines = std::vector<std::string>;

// tarvel-clocksim held back (it sends no time frames), decoding what arrives.
class QuietClock {
 public:
  QuietClock() { process_.start(QString::fromStdString(tarvel::testing::clocksim_program()), {"--hold"}); }
  ~QuietClock() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
  }
  // The next line it prints, without its line end; "" when none comes. The
  // event loop runs meanwhile, so that the port hands on what it still holds.
  std::string next_line() {
    if (!testing::pump_until([this] { return process_.canReadLine(); })) return "";
    return process_.readLine().trimmed().toStdString();
  }
  Lines next_lines(std::size_t count) {
    Lines lines;
    while (lines.size() < count) {
      std::string line = next_line();
      if (line.empty()) break;
      lines.push_back(std::move(line));
    }
    return lines;
  }

 private:
  QProcess process_;
};

TEST(SendToClocksim, EveryMessageIsDecodedWithItsChecksumAccepted) {
  QuietClock clock;
  const std::string first = clock.next_line();
  ASSERT_EQ(first.rfind("device ", 0), 0u) << "tarvel-clocksim printed no device: " << first;

  testing::LinkFixture f({{3, first.substr(7)}});
  f.select_port(3);
  ASSERT_TRUE(f.port.is_open()) << ::testing::PrintToString(f.alerts.events);
  Controls& c = f.panel.controls;
  testing::enter_worked_example(c);
  c.Settime.set_text("123456");
  c.Setdate.set_text("071515");
  SendButton_Click(f.panel);
  // The 12 channel batch: its "@@Gb" frame has the checksum 13 before CR LF.
  c.Version.set_list_index(2);
  c.Settime.set_text("");
  c.Setdate.set_text("");
  SendButton_Click(f.panel);
  const std::array<int, 4> minutes{5, 0, 59, 12}, seconds{30, 0, 59, 7};
  for (std::size_t i = 0; i < 4; ++i) {
    c.RlyMin[i].set_list_index(minutes[i]);
    c.RlySec[i].set_list_index(seconds[i]);
  }
  SendTimes_Click(f.panel);
  ASSERT_TRUE(f.alerts.events.empty()) << ::testing::PrintToString(f.alerts.events);

  // Each receiver line is followed by what the command means.
  const Lines first_six = {
      "receiver Ci 00 checksum ok",          "fixed value 00",
      "receiver Cg 01 checksum ok",          "fixed value 01",
      "receiver Aw 01 checksum ok",          "time mode UTC",
      "receiver Ax 00 00 checksum ok",       "fixed value 00 00",
      "receiver Ay 00 00 00 00 checksum ok", "offset 0 ms",
      "receiver Az 00 00 00 1c checksum ok", "cable delay 28 ns (about 18 feet)",
  };
  Lines expected = first_six;
  for (const char* line :
       {"receiver Ab ff 05 00 checksum ok", "time zone -5:00", "receiver Ea 01 checksum ok", "receiver type 8 channel",
        "receiver Ba 00 checksum ok", "receiver type 8 channel", "receiver Aa 0c 22 38 checksum ok",
        "set time 12:34:56", "receiver Ac 07 0f 07 df checksum ok", "set date 07-15-2015"})
    expected.push_back(line);
  expected.insert(expected.end(), first_six.begin(), first_six.end());
  for (const char* line : {"receiver Gb 01 01 07 d5 00 00 00 ff 05 00 checksum ok",
                           "set date 01-01-2005, set time 00:00:00, time zone -5:00", "receiver Ha 01 checksum ok",
                           "receiver type 12 channel", "receiver Gc 01 checksum ok", "receiver type 12 channel",
                           "relay 05:30 00:00 59:59 12:07"})
    expected.push_back(line);

  EXPECT_EQ(clock.next_lines(expected.size()), expected);
}

}  // namespace
}  // namespace tarvel
