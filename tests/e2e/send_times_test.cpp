// SEND TIMES end to end: the 17-byte relay message reaches a real
// pseudo-terminal unchanged, the simulator's decoder reads the four closure
// times from it, and the real settings file holds the eight selections.
#include <gtest/gtest.h>

#include <array>

#include "relay/relay_message.h"
#include "send_test_fixture.h"

namespace tarvel {
namespace {

// Builds on SendOverPty, which opens Com3 on a pseudo-terminal before each test, and adds helpers
// that fill the four relay closures and check that none of the eight relay settings were written.
class SendTimes : public testing::SendOverPty {
 protected:
  // Closure i takes minutes[i] and seconds[i] as list indexes; in these tests the index equals the
  // value, so index 59 is sent, decoded and saved as 59.
  void select(const std::array<int, 4>& minutes, const std::array<int, 4>& seconds) {
    for (std::size_t i = 0; i < 4; ++i) {
      f.panel.controls.RlyMin[i].set_list_index(minutes[i]);
      f.panel.controls.RlySec[i].set_list_index(seconds[i]);
    }
  }
  void expect_nothing_saved() {
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(f.saved(relay_minute(i)), "<unset>") << i;
      EXPECT_EQ(f.saved(relay_second(i)), "<unset>") << i;
    }
  }
};

TEST_F(SendTimes, TheMessageReachesTheRelayUnitAndTheSelectionsAreSaved) {
  select({5, 0, 59, 12}, {30, 0, 59, 7});
  SendTimes_Click(f.panel);
  const ByteString line = arrived(17);
  // The first eight bytes are each closure's minute then second, in order: 05 1E is 5:30, 00 00 is
  // 0:00, 3B 3B is 59:59, 0C 07 is 12:07.
  EXPECT_EQ(to_hex(line), "05 1E 00 00 3B 3B 0C 07 00 24 56 52 2D 33 30 36 4B");
  EXPECT_EQ(anything_more(), "");
  EXPECT_EQ(decoded(line), (std::vector<std::string>{"relay 05:30 00:00 59:59 12:07"}));
  EXPECT_TRUE(f.alerts.events.empty());

  const std::vector<std::pair<Setting, const char*>> saved = {
      {Setting::Min0, "5"},  {Setting::Sec0, "30"}, {Setting::Min1, "0"},  {Setting::Sec1, "0"},
      {Setting::Min2, "59"}, {Setting::Sec2, "59"}, {Setting::Min3, "12"}, {Setting::Sec3, "7"}};
  for (const auto& [setting, value] : saved) EXPECT_EQ(f.saved(setting), value) << key(setting);
}

TEST_F(SendTimes, TwoPressesPutTheSameBytesOnTheLineTwice) {
  select({0, 0, 0, 0}, {0, 0, 0, 0});
  SendTimes_Click(f.panel);
  SendTimes_Click(f.panel);
  // 34 bytes are two 17-byte messages; the equal halves show that the second press repeats the
  // first exactly.
  const ByteString line = arrived(34);
  ASSERT_EQ(line.size(), 34u);
  EXPECT_EQ(line.substr(0, 17), line.substr(17));
  EXPECT_EQ(decoded(line),
            (std::vector<std::string>{"relay 00:00 00:00 00:00 00:00", "relay 00:00 00:00 00:00 00:00"}));
  EXPECT_EQ(f.saved(Setting::Sec3), "0");
}

TEST_F(SendTimes, AfterAFailedPortSelectionNothingIsSentOrSaved) {
  select({5, 0, 59, 12}, {30, 0, 59, 7});
  // Com4 maps to a path with no device, so the port stays closed; clearing the alerts from that
  // selection leaves only the box raised by SendTimes_Click to count.
  f.select_port(4);
  ASSERT_FALSE(f.port.is_open());
  f.alerts.events.clear();
  SendTimes_Click(f.panel);
  EXPECT_EQ(anything_more(), "");
  expect_nothing_saved();
  ASSERT_EQ(f.alerts.boxes().size(), 1u);
  EXPECT_NE(f.alerts.boxes()[0].find("Com4 (" + missing + ")"), std::string::npos) << f.alerts.boxes()[0];
}

TEST_F(SendTimes, AListWithoutSelectionSendsAndSavesNothing) {
  select({5, 0, 59, 12}, {30, 0, 59, 7});
  // Index -1 leaves one list without a selection, which holds back the whole message and all eight
  // settings, even the three complete closures.
  f.panel.controls.RlyMin[3].set_list_index(-1);
  SendTimes_Click(f.panel);
  EXPECT_EQ(anything_more(), "");
  expect_nothing_saved();
  EXPECT_EQ(f.alerts.boxes().size(), 1u);
}

}  // namespace
}  // namespace tarvel
