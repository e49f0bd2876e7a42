// The parameter encoders: time zone, millisecond offset and cable length, as
// the Changes and Clicks of their fields run them.
#include "receiver/encoders.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "support/memory_io.h"

namespace tarvel {
namespace {

// ---- time zone ------------------------------------------------------------

struct ZoneCase {
  const char* legend;
  friend void PrintTo(const ZoneCase& c, std::ostream* os) { *os << c.legend; }
  int item_data;  // half hours; the list position is item_data + 24
  // Sign is 255 west of Greenwich and for UTC itself, 0 east; Hr and Mn split the magnitude, so
  // -11 half hours is 5 h 30.
  int sign, hr, mn;
};

class TimeZoneTable : public ::testing::TestWithParam<ZoneCase> {};

// Setting the list index alone must update the state, so the encoder runs from the control's
// change event.
TEST_P(TimeZoneTable, SelectingTheEntryEncodesSignHoursMinutes) {
  testing::MemoryPanel rig;
  const ZoneCase& c = GetParam();
  // 77 is outside every expected value, so a field the run fails to write shows up.
  rig.panel.state.Sign = rig.panel.state.Hr = rig.panel.state.Mn = 77;  // every run rewrites all three
  rig.panel.controls.TimeZone.set_list_index(c.item_data + 24);
  EXPECT_EQ(rig.panel.state.Sign, c.sign);
  EXPECT_EQ(rig.panel.state.Hr, c.hr);
  EXPECT_EQ(rig.panel.state.Mn, c.mn);
}

// Positions run from 0 for -12 h to 48 for +12 h; the worked example's Eastern zone is -10 half
// hours, at position 14.
INSTANTIATE_TEST_SUITE_P(
    Zones, TimeZoneTable,
    ::testing::Values(ZoneCase{"Minus12", -24, 255, 12, 0}, ZoneCase{"Minus11h30", -23, 255, 11, 30},
                      ZoneCase{"Minus5h30", -11, 255, 5, 30}, ZoneCase{"Minus5Eastern", -10, 255, 5, 0},
                      ZoneCase{"MinusHalf", -1, 255, 0, 30}, ZoneCase{"UtcHasWesternSign", 0, 255, 0, 0},
                      ZoneCase{"PlusHalf", 1, 0, 0, 30}, ZoneCase{"Plus9h30", 19, 0, 9, 30},
                      ZoneCase{"Plus12", 24, 0, 12, 0}),
    [](const auto& info) { return std::string(info.param.legend); });

// ---- millisecond offset ---------------------------------------------------

struct OffsetCase {
  const char* legend;
  friend void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.legend; }
  const char* text;
  const char* text_after;           // the box after encoding (a clamp rewrites it)
  std::array<int, 4> bytes_3_to_0;  // OffsetBytes(3), (2), (1), (0)
};

class OffsetTable : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(OffsetTable, ChangeEncodesTheTransmittedNanoseconds) {
  testing::MemoryPanel rig;
  const OffsetCase& c = GetParam();
  TextBox& box = rig.panel.controls.MilliOffset;
  box.set_text("123");  // leaves other bytes behind, which the next run must clear
  box.set_text(c.text);
  const auto& b = rig.panel.state.OffsetBytes;
  // The array is built high byte first to match the order of the cases.
  EXPECT_EQ((std::array<int, 4>{b[3], b[2], b[1], b[0]}), c.bytes_3_to_0);
  EXPECT_EQ(box.text(), c.text_after);
}

// Anything after the leading number is ignored, a fraction is kept, a pasted exponent counts, and
// values past +-400 are clamped to +-400 with the box rewritten.
INSTANTIATE_TEST_SUITE_P(Offsets, OffsetTable,
                         ::testing::Values(OffsetCase{"Zero", "0", "0", {0, 0, 0, 0}},
                                           OffsetCase{"Empty", "", "", {0, 0, 0, 0}},
                                           OffsetCase{"MinusAlone", "-", "-", {0, 0, 0, 0}},
                                           OffsetCase{"Plus1", "1", "1", {59, 139, 135, 192}},
                                           OffsetCase{"Plus100", "100", "100", {53, 164, 233, 0}},
                                           OffsetCase{"Plus250", "250", "250", {44, 180, 23, 128}},
                                           OffsetCase{"Plus400", "400", "400", {35, 195, 70, 0}},
                                           OffsetCase{"Minus1", "-1", "-1", {0, 15, 66, 64}},
                                           OffsetCase{"Minus100", "-100", "-100", {5, 245, 225, 0}},
                                           OffsetCase{"Minus400", "-400", "-400", {23, 215, 132, 0}},
                                           OffsetCase{"LeadingNumberOnly", "4-1", "4-1", {59, 93, 193, 0}},
                                           OffsetCase{"PastedFraction", "0.5", "0.5", {59, 147, 40, 224}},
                                           // Beyond +-400 the box is rewritten; the blank stands for "+".
                                           OffsetCase{"Plus500Clamps", "500", " 400", {35, 195, 70, 0}},
                                           OffsetCase{"Plus401Clamps", "401", " 400", {35, 195, 70, 0}},
                                           OffsetCase{"Plus9999Clamps", "9999", " 400", {35, 195, 70, 0}},
                                           OffsetCase{"PastedExponentClamps", "1e5", " 400", {35, 195, 70, 0}},
                                           OffsetCase{"Minus500Clamps", "-500", "-400", {23, 215, 132, 0}},
                                           OffsetCase{"Minus401Clamps", "-401", "-400", {23, 215, 132, 0}}),
                         [](const auto& info) { return std::string(info.param.legend); });

// Clamping rewrites the box, which fires Change a second time; that run sees " 400" in range and
// leaves the text, so the chain ends after two runs. EncodeOffset called directly on in-range text
// sets nothing, so no Change fires.
TEST(EncodeOffset, ClampRunsTheChangeExactlyOnceMoreAndStops) {
  testing::MemoryPanel rig;
  TextBox& box = rig.panel.controls.MilliOffset;
  std::vector<std::string> runs;  // the text each Change saw
  box.on_change = [&] {
    runs.push_back(box.text());
    MilliOffset_Change(rig.panel);
  };
  box.set_text("500");
  EXPECT_EQ(runs, (std::vector<std::string>{"500", " 400"}));
  EXPECT_EQ(box.text(), " 400");

  runs.clear();
  EncodeOffset(rig.panel);  // as the startup runs it again: in range, the text stays
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(box.text(), " 400");
}

// Sweeps every whole millisecond from -1200 to 1200 and rebuilds the big-endian 32-bit value from
// the four bytes; each must be a whole number of milliseconds outside 401 to 599.
TEST(EncodeOffset, NoOffsetIsSentBetween401And599Milliseconds) {
  testing::MemoryPanel rig;
  for (int v = -1200; v <= 1200; ++v) {
    rig.panel.controls.MilliOffset.set_text(std::to_string(v));
    const auto& b = rig.panel.state.OffsetBytes;
    // b[3] is widened first, since shifting a value up to 255 left by 24 could pass the int range.
    const long long ns = (static_cast<long long>(b[3]) << 24) | (b[2] << 16) | (b[1] << 8) | b[0];
    const long long ms = ns / 1'000'000;
    ASSERT_EQ(ns % 1'000'000, 0) << v;
    ASSERT_TRUE(ms <= 400 || (ms >= 600 && ms <= 999)) << v << " sent as " << ms;
  }
}

// ---- cable length ---------------------------------------------------------

struct CableCase {
  const char* legend;
  friend void PrintTo(const CableCase& c, std::ostream* os) { *os << c.legend; }
  const char* text;
  // Two bytes of one big-endian value: 166 feet gives 1, 0, that is 256.
  int high, low;  // CableBytes(1), CableBytes(0)
};

class CableTable : public ::testing::TestWithParam<CableCase> {};

// Setting text runs the cable Change; starting from 4444 shows that each case rewrites both bytes,
// even to zero.
TEST_P(CableTable, ChangeEncodesTheDelayInNanoseconds) {
  testing::MemoryPanel rig;
  const CableCase& c = GetParam();
  rig.panel.controls.CableDelay.set_text("4444");  // bytes 26, 188, which every run rewrites
  rig.panel.controls.CableDelay.set_text(c.text);
  EXPECT_EQ(rig.panel.state.CableBytes[1], c.high);
  EXPECT_EQ(rig.panel.state.CableBytes[0], c.low);
}

// Empty or non-numeric text encodes zero, a negative length takes its magnitude, and a value
// exactly halfway rounds to the even neighbour, as 25 and 75 feet show. 21277 gives 127, 255, that
// is 32767, the largest that fits.
INSTANTIATE_TEST_SUITE_P(
    Lengths, CableTable,
    ::testing::Values(CableCase{"Empty", "", 0, 0}, CableCase{"Zero", "0", 0, 0}, CableCase{"One", "1", 0, 2},
                      CableCase{"Default18", "18", 0, 28}, CableCase{"Half25RoundsToEven38", "25", 0, 38},
                      CableCase{"Half75RoundsToEven116", "75", 0, 116}, CableCase{"Feet165", "165", 0, 254},
                      CableCase{"Feet166FirstHighByte", "166", 1, 0}, CableCase{"Feet175", "175", 1, 14},
                      CableCase{"Feet1000", "1000", 6, 4}, CableCase{"Feet9999", "9999", 60, 38},
                      CableCase{"NegativeTakesMagnitude", "-25", 0, 38}, CableCase{"NotANumber", "ab", 0, 0},
                      // 38.500000000154 in double precision is 38.5 in single precision.
                      CableCase{"SinglePrecisionBeforeRounding", "25.0000000001", 0, 38},
                      // Pasted or stored lengths beyond four digits, still within 16 bits.
                      CableCase{"Pasted12345", "12345", 74, 67}, CableCase{"LongestThatFits", "21277", 127, 255}),
    [](const auto& info) { return std::string(info.param.legend); });

class CableOutsideRange : public ::testing::TestWithParam<const char*> {};

// Out-of-range text leaves the bytes of the previous good value, 18 feet's 0 and 28, and
// cable_delay_ns gives no value for it.
TEST_P(CableOutsideRange, KeepsTheLastGoodBytes) {
  testing::MemoryPanel rig;
  rig.panel.controls.CableDelay.set_text("18");
  rig.panel.controls.CableDelay.set_text(GetParam());
  EXPECT_EQ(rig.panel.state.CableBytes[1], 0);
  EXPECT_EQ(rig.panel.state.CableBytes[0], 28);
  EXPECT_FALSE(cable_delay_ns(GetParam()).has_value());
}

// Lengths beyond 21277 feet, in either sign, including ones written with an exponent.
INSTANTIATE_TEST_SUITE_P(PastedOrStored, CableOutsideRange,
                         ::testing::Values("21278", "99999", "1e5", "-1e5", "1e999"));

}  // namespace
}  // namespace tarvel
