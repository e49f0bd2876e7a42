// SEND: the whole batch byte for byte, the time and date fields, the saves,
// and every way a batch can fail without sending or saving anything.
#include "receiver/config_batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "receiver/command_frame.h"
#include "support/memory_io.h"
#include "support/worked_batches.h"

namespace tarvel {
namespace {

using Saves = std::vector<std::pair<std::string, std::string>>;

// The settings of the worked example: zone -5 hours (Eastern), offset "0",
// cable "18" feet, time mode UTC, 8 channel receiver, fields empty.
class SendButton : public ::testing::Test {
 protected:
  // Loads the worked example into the controls, then clears the saves so each test sees only what
  // its own click stores.
  void SetUp() override {
    testing::enter_worked_example(rig.panel.controls);
    rig.store.saves.clear();
  }
  Controls& controls() { return rig.panel.controls; }
  // One hexadecimal string per port write, so a frame split over two writes, or two frames joined
  // in one, fails the comparison.
  std::vector<std::string> frames_sent() const {
    std::vector<std::string> out;
    for (const auto& w : rig.port.writes) out.push_back(to_hex(w));
    return out;
  }
  // The frame the code under test should produce for a body, built with the same frame_command the
  // command frame tests pin down.
  std::string hex_frame(const ByteString& body) { return to_hex(frame_command(body)); }

  // Holds the panel with its controls and state, plus the in-memory port, settings store and alert
  // log that every test inspects.
  testing::MemoryPanel rig;
};

using testing::after_frames_one_to_six;
using testing::kDate071515;
using testing::kTime123456;
using testing::kZoneFrame;

struct BatchCase {
  const char* legend;
  friend void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.legend; }
  // 0 is the six, 1 the eight and 2 the twelve channel receiver, as the legends below show; -1
  // leaves nothing selected.
  int version;  // list position of Version
  const char* settime;
  const char* setdate;
  std::vector<std::string> frames;  // hexadecimal, one per write
  // Length of everything written during the click, the sum of the frame lengths.
  std::size_t total_bytes;
};

class BatchTable : public SendButton, public ::testing::WithParamInterface<BatchCase> {};

// Besides the frames, checks that no alert was raised, so a batch that sends correctly must also
// stay silent.
TEST_P(BatchTable, SendsEveryFrameInOrderOneWriteEach) {
  const BatchCase& c = GetParam();
  controls().Version.set_list_index(c.version);
  controls().Settime.set_text(c.settime);
  controls().Setdate.set_text(c.setdate);
  SendButton_Click(rig.panel);
  EXPECT_EQ(frames_sent(), c.frames);
  EXPECT_EQ(rig.port.line().size(), c.total_bytes);
  EXPECT_TRUE(rig.alerts.events.empty());
}

// Eight channel batches end with time then date after the three receiver frames: 102 bytes drop to
// 92 without the 10-byte time frame and to 91 without the 11-byte date frame. The six channel
// receiver sends Ba before Ea, the eight channel one Ea before Ba, with other payloads. A twelve
// channel batch is 88 bytes either way, since the fields only change bytes inside Gb.
INSTANTIATE_TEST_SUITE_P(
    Receivers, BatchTable,
    ::testing::Values(
        BatchCase{"EightChannelWithTimeAndDate", 1, "123456", "071515", testing::eight_channel_with_time_and_date(),
                  102},
        BatchCase{"TwelveChannelFieldsEmpty", 2, "", "", testing::twelve_channel_fields_empty(), 88},
        BatchCase{"SixChannelFieldsEmpty", 0, "", "", testing::six_channel_fields_empty(), 81},
        BatchCase{"SixChannelWithTimeAndDate", 0, "123456", "071515",
                  after_frames_one_to_six({kZoneFrame, "40 40 42 61 01 22 0D 0A", "40 40 45 61 00 24 0D 0A",
                                           kTime123456, kDate071515}),
                  102},
        BatchCase{
            "EightChannelOnlyDateFollowsNineDirectly", 1, "", "071515",
            after_frames_one_to_six({kZoneFrame, "40 40 45 61 01 25 0D 0A", "40 40 42 61 00 23 0D 0A", kDate071515}),
            92},
        BatchCase{
            "EightChannelOnlyTime", 1, "123456", "",
            after_frames_one_to_six({kZoneFrame, "40 40 45 61 01 25 0D 0A", "40 40 42 61 00 23 0D 0A", kTime123456}),
            91},
        // The 12 channel receiver takes date and time inside "@@Gb" only.
        BatchCase{"TwelveChannelCarriesFieldsInGb", 2, "123456", "071515",
                  after_frames_one_to_six({"40 40 47 62 07 0F 07 DF 0C 22 38 FF 05 00 19 0D 0A",
                                           "40 40 48 61 01 28 0D 0A", "40 40 47 63 01 25 0D 0A"}),
                  88},
        BatchCase{"NoReceiverTypeSelectedActsAsTwelveChannel", -1, "", "", testing::twelve_channel_fields_empty(), 88}),
    [](const auto& info) { return std::string(info.param.legend); });

// ---- the set-time and set-date fields ---------------------------------------

struct FieldCase {
  const char* legend;
  friend void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.legend; }
  const char* settime;
  const char* setdate;
  std::vector<int> time;  // "@@Aa" payload; empty when no time command goes out
  std::vector<int> date;  // "@@Ac" payload; empty when no date command goes out
};

class FieldTable : public SendButton, public ::testing::WithParamInterface<FieldCase> {};

// Builds a command body: the two @ signs, the two-letter id, then each payload value as one byte.
ByteString body(const char* id, const std::vector<int>& payload) {
  ByteString b = std::string("@@") + id;
  for (int v : payload) b.push_back(byte_char(v));
  return b;
}

// For the eight channel receiver of the worked example the first nine frames are fixed, so
// everything after them must be exactly the time frame, then the date frame, each only when its
// field yields one.
TEST_P(FieldTable, EightChannelSendsTheFieldsAfterCommandNine) {
  const FieldCase& c = GetParam();
  controls().Settime.set_text(c.settime);
  controls().Setdate.set_text(c.setdate);
  SendButton_Click(rig.panel);
  const std::vector<std::string> sent = frames_sent();
  ASSERT_GE(sent.size(), 9u);
  const std::vector<std::string> after_nine(sent.begin() + 9, sent.end());
  std::vector<std::string> expected;
  if (!c.time.empty()) expected.push_back(hex_frame(body("Aa", c.time)));
  if (!c.date.empty()) expected.push_back(hex_frame(body("Ac", c.date)));
  EXPECT_EQ(after_nine, expected);
}

// The twelve channel batch is always nine frames; its seventh, Gb, carries the four date bytes,
// the three time bytes and a fixed 255 5 0, with 1 1 7 213 and 0 0 0 standing in for a field that
// yields nothing.
TEST_P(FieldTable, TwelveChannelCarriesTheFieldsOrTheirDefaultsInGb) {
  const FieldCase& c = GetParam();
  controls().Version.set_list_index(2);
  controls().Settime.set_text(c.settime);
  controls().Setdate.set_text(c.setdate);
  SendButton_Click(rig.panel);
  const std::vector<int> time = c.time.empty() ? std::vector<int>{0, 0, 0} : c.time;
  const std::vector<int> date = c.date.empty() ? std::vector<int>{1, 1, 7, 213} : c.date;
  std::vector<int> gb = date;
  gb.insert(gb.end(), time.begin(), time.end());
  gb.insert(gb.end(), {255, 5, 0});
  ASSERT_EQ(rig.port.writes.size(), 9u);
  EXPECT_EQ(to_hex(rig.port.writes[6]), hex_frame(body("Gb", gb)));
}

// Time is read as HH MM SS and date as MM DD YY; the year goes out as two bytes, so 15 becomes 7
// 223, that is 7 × 256 + 223 = 2015. Values that run high are clamped, but a date of zeros passes
// as month 0, day 0, year 2000, and Feb 31 shows no calendar check.
INSTANTIATE_TEST_SUITE_P(SetTimeSetDate, FieldTable,
                         ::testing::Values(FieldCase{"TimeClampedTo235959", "246060", "", {23, 59, 59}, {}},
                                           FieldCase{"FiveCharactersBuildNoTime", "12345", "", {}, {}},
                                           FieldCase{"BlanksAroundGroups", " 5 5 5", "", {5, 5, 5}, {}},
                                           FieldCase{"DateClampedTo2099Dec31", "", "999999", {}, {12, 31, 8, 51}},
                                           FieldCase{"DateHasNoLowerBound", "", "000000", {}, {0, 0, 7, 208}},
                                           FieldCase{"MonthClampedTo12", "", "130105", {}, {12, 1, 7, 213}},
                                           FieldCase{"Feb31Unchanged", "", "023115", {}, {2, 31, 7, 223}},
                                           FieldCase{"YearBelow2000", "", "0101-1", {}, {1, 1, 7, 207}},
                                           FieldCase{"BothFields", "123456", "071515", {12, 34, 56}, {7, 15, 7, 223}}),
                         [](const auto& info) { return std::string(info.param.legend); });

// ---- saves -------------------------------------------------------------------

struct SaveCase {
  const char* legend;
  friend void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.legend; }
  // Saved as this list position, not as the zone it stands for; -1 when nothing is selected.
  int time_zone;  // list position
  const char* offset;
  const char* cable;
  Saves saves;
};

class SaveTable : public SendButton, public ::testing::WithParamInterface<SaveCase> {};

// The saves store the field texts as they stand after encoding: a clamped offset keeps the
// encoder's rewritten " 400", and a cable typed "0012" is saved unchanged.
TEST_P(SaveTable, AfterTheBatchSavesZoneOffsetAndCableInThatOrder) {
  const SaveCase& c = GetParam();
  controls().TimeZone.set_list_index(c.time_zone);
  controls().MilliOffset.set_text(c.offset);
  controls().CableDelay.set_text(c.cable);
  rig.store.saves.clear();
  SendButton_Click(rig.panel);
  EXPECT_EQ(rig.store.saves, c.saves);
  // Time and date are empty here, so the eleven-command batch loses its time and date frames.
  EXPECT_EQ(rig.port.writes.size(), 11u - 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SaveTable,
    ::testing::Values(
        SaveCase{"Example",
                 14,
                 "0",
                 "18",
                 {{key(Setting::TZ), "14"}, {key(Setting::MilliOffset), "0"}, {key(Setting::CableFeet), "18"}}},
        SaveCase{"ClampedOffsetKeepsItsBlank",
                 26,
                 "500",
                 "25",
                 {{key(Setting::TZ), "26"}, {key(Setting::MilliOffset), " 400"}, {key(Setting::CableFeet), "25"}}},
        SaveCase{"EmptyFieldsSavedEmpty",
                 0,
                 "",
                 "",
                 {{key(Setting::TZ), "0"}, {key(Setting::MilliOffset), ""}, {key(Setting::CableFeet), ""}}},
        SaveCase{"NoZoneSelected",
                 -1,
                 "-12",
                 "0012",
                 {{key(Setting::TZ), "-1"}, {key(Setting::MilliOffset), "-12"}, {key(Setting::CableFeet), "0012"}}}),
    [](const auto& info) { return std::string(info.param.legend); });

// Nothing carries over between clicks: the second batch repeats the first one's 102 bytes and each
// click saves its three settings again.
TEST_F(SendButton, TwoClicksSendTwoIdenticalBatches) {
  controls().Settime.set_text("123456");
  controls().Setdate.set_text("071515");
  SendButton_Click(rig.panel);
  SendButton_Click(rig.panel);
  const auto line = rig.port.line();
  ASSERT_EQ(line.size(), 204u);
  EXPECT_EQ(line.substr(0, 102), line.substr(102));
  EXPECT_EQ(rig.store.saves.size(), 6u);
}

// Slots 1 to 9 of CmdList hold the bodies of the last click; the twelve channel click replaces
// whatever the six channel click left in slots 7 to 9.
TEST_F(SendButton, CmdListHoldsTheNineBodiesOfTheLatestBatch) {
  controls().Version.set_list_index(0);
  SendButton_Click(rig.panel);
  controls().Version.set_list_index(2);
  SendButton_Click(rig.panel);
  const auto& list = rig.panel.state.CmdList;
  EXPECT_EQ(list[1], "@@Ci" + bytes({0}));
  EXPECT_EQ(list[7], "@@Gb" + bytes({1, 1, 7, 213, 0, 0, 0, 255, 5, 0}));
  EXPECT_EQ(list[8], "@@Ha" + bytes({1}));
  EXPECT_EQ(list[9], "@@Gc" + bytes({1}));
}

// ---- batches that cannot be built --------------------------------------------

struct RefusedCase {
  const char* legend;
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.legend; }
  const char* settime;
  const char* setdate;
  const char* time_mode_typed;  // typed into the Time Mode field, or nullptr
  const char* cable;
  // Pieces the one alert box must contain, each checked on its own.
  std::vector<std::string> box_says;
};

class RefusedTable : public SendButton, public ::testing::WithParamInterface<RefusedCase> {};

// A refused batch fails before any write or save, and its single box names the field, quotes what
// was typed and also says Nothing was sent.
TEST_P(RefusedTable, SendsNothingSavesNothingAndNamesTheField) {
  const RefusedCase& c = GetParam();
  controls().Settime.set_text(c.settime);
  controls().Setdate.set_text(c.setdate);
  if (c.time_mode_typed) controls().TimeMode.set_text(c.time_mode_typed);
  controls().CableDelay.set_text(c.cable);
  rig.store.saves.clear();
  SendButton_Click(rig.panel);
  EXPECT_TRUE(rig.port.writes.empty());
  EXPECT_TRUE(rig.store.saves.empty());
  const auto boxes = rig.alerts.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  for (const auto& words : c.box_says) EXPECT_NE(boxes[0].find(words), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("Nothing was sent"), std::string::npos) << boxes[0];
}

// Text in the message is quoted with non-printing characters written as escapes, so the escape
// byte shows as the four characters \x1b. Typing UTC over the Time Mode list is refused even
// though the words match, as is the untouched Combo1. The cable limit named is 21277, the longest
// length the encoder tests accept.
INSTANTIATE_TEST_SUITE_P(
    Fields, RefusedTable,
    ::testing::Values(RefusedCase{"TimeWithLetter", "12ab56", "", nullptr, "18", {"Set Time", "\"12ab56\"", "HHMMSS"}},
                      // The field's 8-bit text in the UTF-8 of the message: the box shows it as typed.
                      RefusedCase{"TimeWithAccentedLetterQuotedAsTyped",
                                  "12\xE9"
                                  "456",
                                  "",
                                  nullptr,
                                  "18",
                                  {"Set Time",
                                   "\"12\xC3\xA9"
                                   "456\"",
                                   "HHMMSS"}},
                      // A pasted escape sequence reaches no terminal raw.
                      RefusedCase{"TimeModeWithEscapeSequence", "", "", "\x1b[2J", "18", {"Time Mode", "\"\\x1b[2J\""}},
                      RefusedCase{"TimeNegativeHour", "-10000", "", nullptr, "18", {"Set Time", "HHMMSS"}},
                      RefusedCase{"TimeBlanksOnly", "      ", "", nullptr, "18", {"Set Time", "HHMMSS"}},
                      RefusedCase{"DateNegativeDay", "", "07-115", nullptr, "18", {"Set Date", "MMDDYY"}},
                      RefusedCase{"DateYearNotANumber", "", "0715ab", nullptr, "18", {"Set Date", "MMDDYY"}},
                      RefusedCase{"DateBadEvenWithGoodTime", "123456", "ab1515", nullptr, "18", {"Set Date", "MMDDYY"}},
                      RefusedCase{"TimeModeTypedOver", "", "", "UTC", "18", {"Time Mode", "GPS or UTC"}},
                      RefusedCase{"TimeModeStillCombo1", "", "", "Combo1", "18", {"Time Mode", "\"Combo1\""}},
                      RefusedCase{"CableBeyond16Bits", "", "", nullptr, "1e5", {"Cable Length", "\"1e5\"", "21277"}},
                      RefusedCase{"CableStoredTooLong", "", "", nullptr, "99999", {"Cable Length", "feet"}}),
    [](const auto& info) { return std::string(info.param.legend); });

// A fresh rig skips the worked example, so Time Mode still shows its placeholder and the click is
// refused before anything goes out.
TEST(SendButtonFromStart, TimeModeNeverChosenSendsNothing) {
  testing::MemoryPanel rig;  // the lists as the window fills them: Time Mode shows "Combo1"
  SendButton_Click(rig.panel);
  EXPECT_TRUE(rig.port.writes.empty());
  EXPECT_TRUE(rig.store.saves.empty());
  ASSERT_EQ(rig.alerts.boxes().size(), 1u);
  EXPECT_NE(rig.alerts.boxes()[0].find("Time Mode"), std::string::npos);
}

// ---- the port --------------------------------------------------------------

TEST_F(SendButton, PortNotOpenSendsAndSavesNothingAndNamesThePort) {
  // An unopened port is caught before the first write, and the box names the port by its label and
  // device path.
  rig.port.open_now = false;
  SendButton_Click(rig.panel);
  EXPECT_TRUE(rig.port.writes.empty());
  EXPECT_TRUE(rig.store.saves.empty());
  ASSERT_EQ(rig.alerts.boxes().size(), 1u);
  const std::string box = rig.alerts.boxes()[0];
  EXPECT_NE(box.find("Com3 (/dev/ttyMEM2)"), std::string::npos) << box;
  EXPECT_NE(box.find("not open"), std::string::npos) << box;
}

struct WriteFailureCase {
  const char* legend;
  friend void PrintTo(const WriteFailureCase& c, std::ostream* os) { *os << c.legend; }
  // 1-based attempt at which the port write fails; the attempts before it succeed.
  int failing_write;
  std::vector<std::string> box_says;
};

class WriteFailureTable : public SendButton, public ::testing::WithParamInterface<WriteFailureCase> {};

// Writes stop at the failure, so the port records only the commands before it, and no setting is
// saved even when some commands went out.
TEST_P(WriteFailureTable, StopsAtTheFailedWriteAndSavesNothing) {
  const WriteFailureCase& c = GetParam();
  controls().Settime.set_text("123456");
  controls().Setdate.set_text("071515");
  rig.port.fail_at_attempt = c.failing_write;
  SendButton_Click(rig.panel);
  EXPECT_EQ(rig.port.writes.size(), static_cast<std::size_t>(c.failing_write - 1));  // nothing after the failure
  EXPECT_TRUE(rig.store.saves.empty());
  ASSERT_EQ(rig.alerts.boxes().size(), 1u);
  const std::string box = rig.alerts.boxes()[0];
  for (const auto& words : c.box_says) EXPECT_NE(box.find(words), std::string::npos) << box;
}

// With time and date set the batch has 11 commands; the box counts what went out, says whether any
// setting was saved and carries the port's error text.
INSTANTIATE_TEST_SUITE_P(
    Midway, WriteFailureTable,
    ::testing::Values(WriteFailureCase{"First", 1, {"command 1 of 11", "No command went out", "Com3 (/dev/ttyMEM2)"}},
                      WriteFailureCase{"Fourth",
                                       4,
                                       {"command 4 of 11", "Commands 1 to 3 of 11 went out", "Input/output error",
                                        "No setting was saved"}},
                      WriteFailureCase{"DateCommand", 11, {"command 11 of 11", "Commands 1 to 10"}}),
    [](const auto& info) { return std::string(info.param.legend); });

// Clearing the recorded writes leaves only the second click's frames, which must be the full
// nine-frame batch from the start, followed by all three saves.
TEST_F(SendButton, AfterAFailedWriteTheNextClickSendsTheWholeBatch) {
  rig.port.fail_at_attempt = 3;
  SendButton_Click(rig.panel);
  rig.port.writes.clear();
  SendButton_Click(rig.panel);
  EXPECT_EQ(frames_sent(), after_frames_one_to_six({kZoneFrame, "40 40 45 61 01 25 0D 0A", "40 40 42 61 00 23 0D 0A"}));
  EXPECT_EQ(rig.store.saves.size(), 3u);
}

}  // namespace
}  // namespace tarvel
