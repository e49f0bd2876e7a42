// SEND end to end: the batch reaches a real pseudo-terminal byte for byte,
// every checksum is accepted by the simulator's decoder, and the real settings
// file holds what SEND saved, or nothing new when the batch did not go out.
#include <gtest/gtest.h>

#include "receiver/config_batch.h"
#include "send_test_fixture.h"
#include "support/worked_batches.h"

namespace tarvel {
namespace {

using testing::Frames;

class SendConfig : public testing::SendOverPty {
 protected:
  // The worked example: zone -5 hours, offset "0", cable "18", time mode UTC.
  void SetUp() override {
    SendOverPty::SetUp();
    testing::enter_worked_example(f.panel.controls);
  }

  static std::size_t total_bytes(const Frames& frames) {
    std::size_t total = 0;
    for (const auto& frame : frames) total += (frame.size() + 1) / 3;
    return total;
  }

  void expect_receiver_accepts_every_checksum(const ByteString& line, std::size_t frames) {
    const auto lines = decoded(line);
    EXPECT_EQ(lines.size(), frames) << ::testing::PrintToString(lines);
    for (const auto& l : lines) {
      EXPECT_EQ(l.rfind("receiver ", 0), 0u) << l;
      EXPECT_NE(l.find("checksum ok"), std::string::npos) << l;
    }
  }

  void expect_nothing_saved() {
    for (Setting setting : {Setting::TZ, Setting::MilliOffset, Setting::CableFeet})
      EXPECT_EQ(f.saved(setting), "<unset>") << key(setting);
  }
};

struct BatchCase {
  const char* legend;
  int version;
  const char* settime;
  const char* setdate;
  Frames frames;
  friend void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.legend; }
};

class SendConfigBatches : public SendConfig, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(SendConfigBatches, ReachTheLineByteForByteAndAreSaved) {
  const BatchCase& c = GetParam();
  f.panel.controls.Version.set_list_index(c.version);
  f.panel.controls.Settime.set_text(c.settime);
  f.panel.controls.Setdate.set_text(c.setdate);
  SendButton_Click(f.panel);

  const ByteString line = arrived(total_bytes(c.frames));
  EXPECT_EQ(split_as(line, c.frames), c.frames);
  EXPECT_EQ(anything_more(), "");
  expect_receiver_accepts_every_checksum(line, c.frames.size());

  EXPECT_TRUE(f.alerts.events.empty()) << ::testing::PrintToString(f.alerts.events);
  EXPECT_EQ(f.saved(Setting::TZ), "14");
  EXPECT_EQ(f.saved(Setting::MilliOffset), "0");
  EXPECT_EQ(f.saved(Setting::CableFeet), "18");
  EXPECT_EQ(f.saved(Setting::RecVersion), std::to_string(c.version));
  EXPECT_EQ(f.saved(Setting::UtcMode), "1");
}

INSTANTIATE_TEST_SUITE_P(
    Receivers, SendConfigBatches,
    ::testing::Values(BatchCase{"EightChannelWithTimeAndDate", 1, "123456", "071515",
                                testing::eight_channel_with_time_and_date()},
                      BatchCase{"TwelveChannelFieldsEmpty", 2, "", "", testing::twelve_channel_fields_empty()},
                      BatchCase{"SixChannelFieldsEmpty", 0, "", "", testing::six_channel_fields_empty()}),
    [](const auto& info) { return std::string(info.param.legend); });

TEST_F(SendConfig, TwoClicksPutTwoIdenticalBatchesOnTheLine) {
  f.panel.controls.Settime.set_text("123456");
  f.panel.controls.Setdate.set_text("071515");
  SendButton_Click(f.panel);
  SendButton_Click(f.panel);
  const ByteString line = arrived(204);
  ASSERT_EQ(line.size(), 204u);
  EXPECT_EQ(line.substr(0, 102), line.substr(102));
  expect_receiver_accepts_every_checksum(line, 22);
}

TEST_F(SendConfig, ClampedOffsetGoesOutAsPlus400AndIsSavedWithItsBlank) {
  f.panel.controls.MilliOffset.set_text("9999");
  ASSERT_EQ(f.panel.controls.MilliOffset.text(), " 400");
  SendButton_Click(f.panel);
  const ByteString line = arrived(81);
  // Frame 5 carries 600,000,000 ns.
  EXPECT_EQ(to_hex(line.substr(33, 11)), "40 40 41 79 23 C3 46 00 9E 0D 0A");
  expect_receiver_accepts_every_checksum(line, 9);
  EXPECT_EQ(f.saved(Setting::MilliOffset), " 400");  // read back from the file by a fresh store
}

TEST_F(SendConfig, AfterAFailedPortSelectionNothingIsSentOrSaved) {
  f.select_port(4);  // the device is missing: the selection tells, and the port stays closed
  ASSERT_FALSE(f.port.is_open());
  f.alerts.events.clear();
  SendButton_Click(f.panel);
  EXPECT_EQ(anything_more(), "");
  expect_nothing_saved();
  const auto boxes = f.alerts.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Com4 (" + missing + ")"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("not open"), std::string::npos) << boxes[0];
}

TEST_F(SendConfig, DeviceGoneSendsAndSavesNothingAndNamesThePort) {
  com3.close_master();  // the adapter is unplugged
  // The port finds its device gone, the receive road closes it, fails to
  // open it again and tells the user once.
  ASSERT_TRUE(testing::pump_until([&] { return !f.notifier.notices.empty(); }));
  EXPECT_NE(f.notifier.notices[0].find("Com3 (" + com3.slave_path() + ")"), std::string::npos) << f.notifier.notices[0];
  ASSERT_FALSE(f.port.is_open());
  f.alerts.events.clear();
  SendButton_Click(f.panel);
  expect_nothing_saved();
  const auto boxes = f.alerts.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Com3 (" + com3.slave_path() + ") is not open"), std::string::npos) << boxes[0];
}

TEST_F(SendConfig, ABatchThatCannotBeBuiltSendsAndSavesNothing) {
  f.panel.controls.Settime.set_text("12ab56");
  SendButton_Click(f.panel);
  EXPECT_EQ(anything_more(), "");
  expect_nothing_saved();
  ASSERT_EQ(f.alerts.boxes().size(), 1u);
  EXPECT_NE(f.alerts.boxes()[0].find("HHMMSS"), std::string::npos);
}

}  // namespace
}  // namespace tarvel
