// The lists that the receiver and relay handlers read: time zones, receiver
// types, time modes and the relay minutes and seconds.
#include <gtest/gtest.h>

#include <string>

#include "panel/lists.h"
#include "support/memory_io.h"

namespace tarvel {
namespace {

// "-12", "-11.5", ... "0", "+0.5", ... "+12" for -24..24 half hours.
std::string offset_text(int half_hours) {
  // Zero gets no sign, so the UTC entry starts with a bare "0"; every other offset starts with "-"
  // or "+".
  if (half_hours == 0) return "0";
  const int magnitude = half_hours < 0 ? -half_hours : half_hours;
  std::string text = half_hours < 0 ? "-" : "+";
  // Whole hours come from magnitude / 2 and an odd remainder adds ".5": -19 half hours gives
  // magnitude 19, so "-9" and then ".5", which is "-9.5".
  text += std::to_string(magnitude / 2);
  if (magnitude % 2) text += ".5";
  return text;
}

// Position k carries item data k - 24: position 0 is -24 half hours (-12 h), position 24 is 0 and
// position 48 is +24 (+12 h).
TEST(TimeZoneList, FortyNineEntriesInHalfHoursEachStartingWithItsOffset) {
  const auto entries = time_zone_entries();
  ASSERT_EQ(entries.size(), 49u);
  for (int k = 0; k < 49; ++k) {
    const ListEntry& e = entries[static_cast<std::size_t>(k)];
    EXPECT_EQ(e.item_data, k - 24) << k;
    const std::string offset = offset_text(k - 24);
    // Only the prefix is compared here; the whole text of the named entries is checked by
    // NamedZones.
    EXPECT_EQ(e.text.substr(0, offset.size()), offset) << k;
    // What follows the offset is nothing, or blanks and a name in parentheses.
    const std::string rest = e.text.substr(offset.size());
    // An empty text guards the back() call, because it is only reached when rest is not empty.
    EXPECT_TRUE(rest.empty() || (rest[0] == ' ' && rest.back() == ')')) << k << " \"" << e.text << "\"";
  }
}

// One expected named entry. Blanks is the number of spaces between the offset and the
// parenthesized name, and it differs between entries (six for Hawaii, nine for UTC), so the text
// is compared whole.
struct NamedZone {
  int position;
  int item_data;
  const char* offset;
  int blanks;
  const char* name;
};

class NamedZones : public ::testing::TestWithParam<NamedZone> {};

TEST_P(NamedZones, CarryTheirNameAfterExactlyTheirBlanks) {
  const NamedZone& z = GetParam();
  const ListEntry e = time_zone_entries()[static_cast<std::size_t>(z.position)];
  EXPECT_EQ(e.item_data, z.item_data);
  EXPECT_EQ(e.text, std::string(z.offset) + std::string(static_cast<std::size_t>(z.blanks), ' ') + z.name);
}

INSTANTIATE_TEST_SUITE_P(
    TenNames, NamedZones,
    ::testing::Values(NamedZone{4, -20, "-10", 6, "(Hawaii)"}, NamedZone{8, -16, "-8", 8, "(Pacific)"},
                      NamedZone{10, -14, "-7", 8, "(Mountain)"}, NamedZone{12, -12, "-6", 8, "(Central)"},
                      NamedZone{14, -10, "-5", 8, "(Eastern)"}, NamedZone{16, -8, "-4", 8, "(Atlantic)"},
                      NamedZone{24, 0, "0", 9, "(UTC)"}, NamedZone{40, 16, "+8", 7, "(W. Australia)"},
                      NamedZone{43, 19, "+9.5", 4, "(C. Australia)"}, NamedZone{44, 20, "+10", 5, "(E. Australia)"}));

TEST(TimeZoneList, OnlyTheTenNamedEntriesCarryMoreThanTheOffset) {
  int named = 0;
  // With the ten exact entries in TenNames, a count of ten "(" shows that no other position
  // carries a name.
  for (const auto& e : time_zone_entries()) named += e.text.find('(') != std::string::npos;
  EXPECT_EQ(named, 10);
}

TEST(ReceiverLists, VersionAndTimeModeEntries) {
  const auto versions = version_entries();
  ASSERT_EQ(versions.size(), 3u);
  EXPECT_EQ(versions[0].text, "6 Channel");
  EXPECT_EQ(versions[1].text, "8 Channel");
  EXPECT_EQ(versions[2].text, "12 Channel");
  // Receiver types carry their own position as item data, 0 to 2.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(versions[static_cast<std::size_t>(k)].item_data, k);

  const auto modes = time_mode_entries();
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[0].text, "GPS");
  EXPECT_EQ(modes[1].text, "UTC");
  // Both carry 0: the batch and the save use the position, never the data.
  EXPECT_EQ(modes[0].item_data, 0);
  EXPECT_EQ(modes[1].item_data, 0);
}

TEST(ReceiverLists, TimeModeShowsCombo1WithNoEntrySelectedUntilOneIsChosen) {
  testing::MemoryPanel rig;
  // Before any selection the combo shows the text "Combo1" and has list index -1.
  EXPECT_EQ(rig.panel.controls.TimeMode.text(), "Combo1");
  EXPECT_EQ(rig.panel.controls.TimeMode.list_index(), -1);
}

TEST(RelayLists, SixtyTwoDigitEntriesCarryingTheirNumber) {
  const auto entries = relay_entries();
  ASSERT_EQ(entries.size(), 60u);
  for (int k = 0; k < 60; ++k) {
    const ListEntry& e = entries[static_cast<std::size_t>(k)];
    // Numbers below ten get a leading zero: 7 becomes "07", while 12 stays "12".
    std::string two_digits = k < 10 ? "0" : "";
    two_digits += std::to_string(k);
    EXPECT_EQ(e.text, two_digits);
    EXPECT_EQ(e.item_data, k);
  }
  // A fresh rig has four closures, each with a minute list and a second list.
  testing::MemoryPanel rig;  // all eight lists are filled with them
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rig.panel.controls.RlyMin[i].entries().size(), 60u);
    EXPECT_EQ(rig.panel.controls.RlySec[i].entries().size(), 60u);
  }
}

}  // namespace
}  // namespace tarvel
