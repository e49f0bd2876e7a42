// SEND TIMES: the 17-byte relay closure message and the settings it leaves.
#include "relay/relay_message.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/memory_io.h"

namespace tarvel {
namespace {

using Saves = std::vector<std::pair<std::string, std::string>>;

// Appended to the first eight bytes of each expected message to make seventeen; the same bytes are
// checked directly in IsAlwaysSeventeenBytesWithZeroAtOffsetEight.
const char* const kTrailer = " 00 24 56 52 2D 33 30 36 4B";  // byte 8, then "$VR-306K"

class SendTimes : public ::testing::Test {
 protected:
  // Index i sets closure i + 1. Because relay entries carry item data equal to their position,
  // each list index is also the minute or second that is sent.
  void select(const std::array<int, 4>& minutes, const std::array<int, 4>& seconds) {
    for (std::size_t i = 0; i < 4; ++i) {
      rig.panel.controls.RlyMin[i].set_list_index(minutes[i]);
      rig.panel.controls.RlySec[i].set_list_index(seconds[i]);
    }
  }
  testing::MemoryPanel rig;
};

// Legend names each instantiation, through the lambda and through PrintTo; message is the whole 17
// bytes as to_hex writes them, as space-separated uppercase pairs.
struct RelayCase {
  const char* legend;
  std::array<int, 4> minutes, seconds;
  std::string message;  // hexadecimal
  Saves saves;
  friend void PrintTo(const RelayCase& c, std::ostream* os) { *os << c.legend; }
};

class RelayTable : public SendTimes, public ::testing::WithParamInterface<RelayCase> {};

// The message interleaves the closures, minute then second: in "Mixed", minutes {5,0,59,12} and
// seconds {30,0,59,7} give 05 1E 00 00 3B 3B 0C 07, where 1E is 30. The saves come in a different
// order: the four minutes, then the four seconds.
TEST_P(RelayTable, OneWriteOfSeventeenBytesThenTheEightSaves) {
  const RelayCase& c = GetParam();
  select(c.minutes, c.seconds);
  SendTimes_Click(rig.panel);
  ASSERT_EQ(rig.port.writes.size(), 1u);
  EXPECT_EQ(rig.port.writes[0].size(), 17u);
  EXPECT_EQ(to_hex(rig.port.writes[0]), c.message);
  EXPECT_EQ(rig.store.saves, c.saves);
  // A good send raises no alert of any kind.
  EXPECT_TRUE(rig.alerts.events.empty());
}

INSTANTIATE_TEST_SUITE_P(Closures, RelayTable,
                         ::testing::Values(RelayCase{"AllZero",
                                                     {0, 0, 0, 0},
                                                     {0, 0, 0, 0},
                                                     std::string("00 00 00 00 00 00 00 00") + kTrailer,
                                                     {{key(Setting::Min0), "0"},
                                                      {key(Setting::Min1), "0"},
                                                      {key(Setting::Min2), "0"},
                                                      {key(Setting::Min3), "0"},
                                                      {key(Setting::Sec0), "0"},
                                                      {key(Setting::Sec1), "0"},
                                                      {key(Setting::Sec2), "0"},
                                                      {key(Setting::Sec3), "0"}}},
                                           // The numbers themselves, not their digits; "07" is saved as "7".
                                           RelayCase{"Mixed",
                                                     {5, 0, 59, 12},
                                                     {30, 0, 59, 7},
                                                     std::string("05 1E 00 00 3B 3B 0C 07") + kTrailer,
                                                     {{key(Setting::Min0), "5"},
                                                      {key(Setting::Min1), "0"},
                                                      {key(Setting::Min2), "59"},
                                                      {key(Setting::Min3), "12"},
                                                      {key(Setting::Sec0), "30"},
                                                      {key(Setting::Sec1), "0"},
                                                      {key(Setting::Sec2), "59"},
                                                      {key(Setting::Sec3), "7"}}},
                                           // Times that look like line ends or "@" go out unchanged.
                                           RelayCase{"BytesThatLookLikeControlCharacters",
                                                     {13, 10, 0, 59},
                                                     {10, 13, 0, 0},
                                                     std::string("0D 0A 0A 0D 00 00 3B 00") + kTrailer,
                                                     {{key(Setting::Min0), "13"},
                                                      {key(Setting::Min1), "10"},
                                                      {key(Setting::Min2), "0"},
                                                      {key(Setting::Min3), "59"},
                                                      {key(Setting::Sec0), "10"},
                                                      {key(Setting::Sec1), "13"},
                                                      {key(Setting::Sec2), "0"},
                                                      {key(Setting::Sec3), "0"}}}),
                         [](const auto& info) { return std::string(info.param.legend); });

// Each press writes and saves again, even with nothing changed: two presses give two equal writes
// and 2 × 8 = 16 saves.
TEST_F(SendTimes, TwoPressesSendTheSameSeventeenBytesTwice) {
  select({1, 2, 3, 4}, {5, 6, 7, 8});
  SendTimes_Click(rig.panel);
  SendTimes_Click(rig.panel);
  ASSERT_EQ(rig.port.writes.size(), 2u);
  EXPECT_EQ(rig.port.writes[0], rig.port.writes[1]);
  EXPECT_EQ(rig.store.saves.size(), 16u);
}

// One unselected list stops the whole send. RlySec[2] belongs to closure 3, which is why the box
// names "closure 3".
TEST_F(SendTimes, AListWithNoSelectionSendsAndSavesNothing) {
  select({5, 0, 59, 12}, {30, 0, 59, 7});
  rig.panel.controls.RlySec[2].set_list_index(-1);
  SendTimes_Click(rig.panel);
  EXPECT_TRUE(rig.port.writes.empty());
  EXPECT_TRUE(rig.store.saves.empty());
  ASSERT_EQ(rig.alerts.boxes().size(), 1u);
  EXPECT_NE(rig.alerts.boxes()[0].find("closure 3 has no second"), std::string::npos) << rig.alerts.boxes()[0];
}

// A fresh rig has lists filled with entries but no index selected, and the first list checked is
// closure 1's minute.
TEST_F(SendTimes, ListsNeverRestoredSendNothing) {
  SendTimes_Click(rig.panel);  // the lists as filled, before the startup selects anything
  EXPECT_TRUE(rig.port.writes.empty());
  EXPECT_TRUE(rig.store.saves.empty());
  ASSERT_EQ(rig.alerts.boxes().size(), 1u);
  EXPECT_NE(rig.alerts.boxes()[0].find("closure 1 has no minute"), std::string::npos);
}

// Open sets whether the port counts as open; failing_write goes to the rig's fail_at_attempt;
// box_says lists the fragments that the single alert box must contain.
struct PortFailureCase {
  const char* legend;
  bool open;
  int failing_write;
  std::vector<std::string> box_says;
  friend void PrintTo(const PortFailureCase& c, std::ostream* os) { *os << c.legend; }
};

class PortFailureTable : public SendTimes, public ::testing::WithParamInterface<PortFailureCase> {};

// In both cases the rig records no write and nothing is saved, so the settings are left as they
// were before the press.
TEST_P(PortFailureTable, NothingIsSavedAndThePortIsNamed) {
  const PortFailureCase& c = GetParam();
  select({5, 0, 59, 12}, {30, 0, 59, 7});
  rig.port.open_now = c.open;
  rig.port.fail_at_attempt = c.failing_write;
  SendTimes_Click(rig.panel);
  EXPECT_TRUE(rig.port.writes.empty());
  EXPECT_TRUE(rig.store.saves.empty());
  ASSERT_EQ(rig.alerts.boxes().size(), 1u);
  for (const auto& words : c.box_says)
    EXPECT_NE(rig.alerts.boxes()[0].find(words), std::string::npos) << rig.alerts.boxes()[0];
}

INSTANTIATE_TEST_SUITE_P(
    Port, PortFailureTable,
    ::testing::Values(
        PortFailureCase{"NotOpen", false, 0, {"Com3 (/dev/ttyMEM2)", "not open", "no setting was saved"}},
        PortFailureCase{"WriteFails", true, 1, {"Com3 (/dev/ttyMEM2)", "Input/output error", "no setting was saved"}}),
    [](const auto& info) { return std::string(info.param.legend); });

// k runs over every value from 0 to 59, and the first closure's minute and second go opposite ways
// (k and 59 - k). Byte 1 equal to 59 - k shows that the second follows its minute.
TEST(RelayMessage, IsAlwaysSeventeenBytesWithZeroAtOffsetEight) {
  for (int k = 0; k < 60; ++k) {
    const ByteString message = relay_message({k, 59 - k, k, 59 - k}, {59 - k, k, 59 - k, k});
    ASSERT_EQ(message.size(), 17u);
    EXPECT_EQ(byte_value(message[0]), k);
    EXPECT_EQ(byte_value(message[1]), 59 - k);
    EXPECT_EQ(message[8], '\0');
    EXPECT_EQ(message.substr(9), "$VR-306K");
  }
}

}  // namespace
}  // namespace tarvel
