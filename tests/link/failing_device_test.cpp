// A device that opens and then fails at once, again and again. A pseudo-
// terminal cannot be made to do this (its reopen fails once the other end is
// gone), so the port here is the double in memory, made to fail its reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/control_panel.h"
#include "link/receive_handler.h"
#include "panel/lists.h"
#include "support/feeding_port.h"
#include "support/recording_doubles.h"

namespace tarvel::testing {
namespace {

// A device that fails every read.
struct FlakyPanel : PanelOnDoubles<FeedingPort> {
  FlakyPanel() {
    fill_lists(panel.controls);
    port.set_port_number(1);
    port.device = "/dev/flaky";
    port.fail_reads = true;
  }
};

TEST(FailingDevice, FailingAgainRightAfterAReopenWaitsForTheDeviceInsteadOfSpinning) {
  FlakyPanel f;
  MSComm1_OnComm(f.panel);  // the read fails: close and reopen at once
  EXPECT_EQ(f.port.calls, (std::vector<std::string>{"close", "open"}));
  MSComm1_OnComm(f.panel);  // fails again before any character came
  EXPECT_EQ(f.port.calls, (std::vector<std::string>{"close", "open", "close", "wait"}));
  EXPECT_FALSE(f.port.is_open());
  ASSERT_EQ(f.notifier.notices.size(), 1u);
  EXPECT_NE(f.notifier.notices[0].find("Com1 (/dev/flaky)"), std::string::npos);
  EXPECT_TRUE(f.alerts.events.empty());
}

TEST(FailingDevice, ACharacterBetweenFailuresKeepsTheImmediateReopen) {
  FlakyPanel f;
  MSComm1_OnComm(f.panel);
  f.port.fail_reads = false;
  f.port.queue("x");
  MSComm1_OnComm(f.panel);  // a character came: the device works
  f.port.fail_reads = true;
  MSComm1_OnComm(f.panel);
  EXPECT_EQ(f.port.calls, (std::vector<std::string>{"close", "open", "close", "open"}));
  EXPECT_TRUE(f.notifier.notices.empty());
}

TEST(FailingDevice, ThePortBackFromWaitingGetsAnImmediateReopenAgain) {
  FlakyPanel f;
  MSComm1_OnComm(f.panel);
  MSComm1_OnComm(f.panel);
  f.port.open();  // the retry found the device
  port_reopened(f.panel);
  f.port.calls.clear();
  MSComm1_OnComm(f.panel);
  EXPECT_EQ(f.port.calls, (std::vector<std::string>{"close", "open"}));
}

}  // namespace
}  // namespace tarvel::testing
