// A device that opens and then fails at once, again and again. A pseudo-
// terminal cannot be made to do this (its reopen fails once the other end is
// gone), so the port here is a small scripted double.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/control_panel.h"
#include "link/receive_handler.h"
#include "panel/lists.h"
#include "support/recording_doubles.h"

namespace tarvel::testing {
namespace {

class FlakyPort : public SerialPort {
 public:
  std::vector<std::string> log;  // "open", "close", "wait"
  bool fail_reads = true;
  std::string pending;

  bool is_open() const override { return open_; }
  void close() override {
    open_ = false;
    log.push_back("close");
  }
  void set_port_number(int number) override { number_ = number; }
  int port_number() const override { return number_; }
  void open() override {
    open_ = true;
    log.push_back("open");
  }
  void clear_input() override {}
  std::string input() override {
    if (fail_reads) throw Failure(describe() + ": the device failed");
    std::string one = pending.substr(0, 1);
    pending.erase(0, one.size());
    return one;
  }
  ArrivalTime arrival_of_last_input() const override { return {}; }
  void output(const ByteString&) override {}
  std::string describe() const override { return "Com" + std::to_string(number_) + " (/dev/flaky)"; }
  void reopen_when_available() override { log.push_back("wait"); }

 private:
  bool open_ = true;
  int number_ = 1;
};

struct FlakyPanel : PanelOnDoubles<FlakyPort> {
  FlakyPanel() { fill_lists(panel.controls); }
};

TEST(FailingDevice, FailingAgainRightAfterAReopenWaitsForTheDeviceInsteadOfSpinning) {
  FlakyPanel f;
  MSComm1_OnComm(f.panel);  // the read fails: close and reopen at once
  EXPECT_EQ(f.port.log, (std::vector<std::string>{"close", "open"}));
  MSComm1_OnComm(f.panel);  // fails again before any character came
  EXPECT_EQ(f.port.log, (std::vector<std::string>{"close", "open", "close", "wait"}));
  EXPECT_FALSE(f.port.is_open());
  ASSERT_EQ(f.notifier.notices.size(), 1u);
  EXPECT_NE(f.notifier.notices[0].find("Com1 (/dev/flaky)"), std::string::npos);
  EXPECT_TRUE(f.alerts.events.empty());
}

TEST(FailingDevice, ACharacterBetweenFailuresKeepsTheImmediateReopen) {
  FlakyPanel f;
  MSComm1_OnComm(f.panel);
  f.port.fail_reads = false;
  f.port.pending.push_back('x');
  MSComm1_OnComm(f.panel);  // a character came: the device works
  f.port.fail_reads = true;
  MSComm1_OnComm(f.panel);
  EXPECT_EQ(f.port.log, (std::vector<std::string>{"close", "open", "close", "open"}));
  EXPECT_TRUE(f.notifier.notices.empty());
}

TEST(FailingDevice, ThePortBackFromWaitingGetsAnImmediateReopenAgain) {
  FlakyPanel f;
  MSComm1_OnComm(f.panel);
  MSComm1_OnComm(f.panel);
  f.port.open();  // the retry found the device
  port_reopened(f.panel);
  f.port.log.clear();
  MSComm1_OnComm(f.panel);
  EXPECT_EQ(f.port.log, (std::vector<std::string>{"close", "open"}));
}

}  // namespace
}  // namespace tarvel::testing
