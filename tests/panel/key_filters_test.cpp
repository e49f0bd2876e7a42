// The typed-character filters of UpdateVal, CableDelay and MilliOffset, driven
// through the text box as the keyboard drives it.
#include "panel/key_filters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/headless_panel.h"

namespace tarvel {
namespace {

using testing::HeadlessPanel;

// Picks which of the three filtered text boxes a case drives; box_name turns it into the prefix of
// each generated test name.
enum class Box { UpdateVal, CableDelay, MilliOffset };

const char* box_name(Box box) {
  switch (box) {
    case Box::UpdateVal:
      return "UpdateVal";
    case Box::CableDelay:
      return "CableDelay";
    case Box::MilliOffset:
      return "MilliOffset";
  }
  return "";
}

// Wires one box of a fresh HeadlessPanel to its filter, records what the filter returns and counts
// the box's change events. The handlers capture this, so a FilteredBox must stay where it was
// built; the tests only ever build one in place.
struct FilteredBox {
  HeadlessPanel h;
  TextBox* box = nullptr;
  int (*filter)(ControlPanel&, int) = nullptr;
  int changes = 0;
  int returned = -1;  // what the filter gave back for the last typed key

  explicit FilteredBox(Box which) {
    Controls& c = h.panel.controls;
    switch (which) {
      case Box::UpdateVal:
        box = &c.UpdateVal;
        filter = UpdateVal_KeyPress;
        break;
      case Box::CableDelay:
        box = &c.CableDelay;
        filter = CableDelay_KeyPress;
        break;
      case Box::MilliOffset:
        box = &c.MilliOffset;
        filter = MilliOffset_KeyPress;
        break;
    }
    ControlPanel* panel = &h.panel;
    auto* f = filter;
    // The assignment both records the filter's answer and hands it back to the box, which acts on
    // it.
    box->on_key_press = [this, panel, f](int code) { return returned = f(*panel, code); };
    box->on_change = [this] { ++changes; };
  }
};

struct KeyCase {
  std::string name;
  Box box;
  std::string before;
  int code;
  int let_through;  // what the filter returns: the code, or 0
  std::string after;
  int changes;
};

class KeyFilter : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyFilter, PassesOrDropsAsTheTableSays) {
  const KeyCase& c = GetParam();
  FilteredBox f(c.box);
  f.box->set_text(c.before);
  // set_text counts as a change too (PastedTextIsNotFiltered sees one), so the count is reset
  // before the typed key.
  f.changes = 0;

  f.box->type(c.code);

  EXPECT_EQ(f.returned, c.let_through);
  EXPECT_EQ(f.box->text(), c.after);
  EXPECT_EQ(f.changes, c.changes);
  EXPECT_TRUE(f.h.alerts.events.empty()) << "a dropped key makes no sound";
}

// Each box gets the 16 dropped keys plus 7 shared cases, 23 in all, so the three boxes give 69
// cases; the 6 minus cases bring the table to 75.
std::vector<KeyCase> key_cases() {
  std::vector<KeyCase> cases;
  const Box boxes[] = {Box::UpdateVal, Box::CableDelay, Box::MilliOffset};
  struct Dropped {
    const char* name;
    int code;
  };
  const Dropped dropped[] = {{"LetterA", 'a'}, {"LetterZ", 'Z'},   {"Blank", ' '},    {"Plus", '+'},
                             {"Point", '.'},   {"Enter", 13},      {"Tab", 9},        {"CtrlCCopy", 3},
                             {"CtrlXCut", 24}, {"CtrlVPaste", 22}, {"CtrlZUndo", 26}, {"Nul", 0},
                             {"Slash", '/'},   {"Colon", ':'},     {"Latin1E", 233},  {"Delete", 127}};
  for (Box box : boxes) {
    const std::string prefix = box_name(box);
    // A dropped key is answered with 0 and leaves both the text "12" and the change count as they
    // were.
    for (const auto& d : dropped) cases.push_back({prefix + "Drops" + d.name, box, "12", d.code, 0, "12", 0});
    cases.push_back({prefix + "TakesDigit0", box, "12", '0', '0', "120", 1});
    cases.push_back({prefix + "TakesDigit9", box, "", '9', '9', "9", 1});
    cases.push_back({prefix + "BackspaceDeletes", box, "12", 8, 8, "1", 1});
    cases.push_back({prefix + "BackspaceInEmptyBox", box, "", 8, 8, "", 0});
    // The filter passes '5', but the box holds at most four characters, so the text and the change
    // count stay as they were.
    cases.push_back({prefix + "FifthDigitRefusedByTheBox", box, "1234", '5', '5', "1234", 0});
    cases.push_back({prefix + "EscEmptiesFilledBoxWithOneChange", box, "123", 27, 27, "", 1});
    cases.push_back({prefix + "EscInEmptyBoxChangesNothing", box, "", 27, 27, "", 0});
  }
  cases.push_back({"UpdateValDropsMinus", Box::UpdateVal, "12", '-', 0, "12", 0});
  cases.push_back({"CableDelayDropsMinus", Box::CableDelay, "12", '-', 0, "12", 0});
  cases.push_back({"MilliOffsetTakesMinusFirst", Box::MilliOffset, "", '-', '-', "-", 1});
  cases.push_back({"MilliOffsetTakesMinusInside", Box::MilliOffset, "12", '-', '-', "12-", 1});
  cases.push_back({"MilliOffsetTakesSecondMinus", Box::MilliOffset, "-", '-', '-', "--", 1});
  // "-400" already fills the four characters, so the box refuses the minus the filter lets
  // through, as it refuses a fifth digit.
  cases.push_back({"MilliOffsetMinusPastLimitRefused", Box::MilliOffset, "-400", '-', '-', "-400", 0});
  return cases;
}

// The generator names each instance after its case, so every name built above must be unique and
// made of letters and digits only.
INSTANTIATE_TEST_SUITE_P(Table, KeyFilter, ::testing::ValuesIn(key_cases()),
                         [](const auto& info) { return info.param.name; });

// Four keys typed one by one give four change events, one per accepted key, with the minus kept in
// third place.
TEST(KeyFilterTyping, MilliOffsetTakesAMinusAnywhere) {
  FilteredBox f(Box::MilliOffset);
  for (char ch : std::string("12-3")) f.box->type(ch);
  EXPECT_EQ(f.box->text(), "12-3");
  EXPECT_EQ(f.changes, 4);
}

TEST(KeyFilterTyping, UpdateValHoldsAtMostFourDigits) {
  FilteredBox f(Box::UpdateVal);
  for (char ch : std::string("99999")) f.box->type(ch);
  EXPECT_EQ(f.box->text(), "9999");
}

// set_text does not go through on_key_press, so letters, minus, plus and point all stay, with a
// single change.
TEST(KeyFilterTyping, PastedTextIsNotFiltered) {
  FilteredBox f(Box::CableDelay);
  f.box->set_text("ab-+.");
  EXPECT_EQ(f.box->text(), "ab-+.");
  EXPECT_EQ(f.changes, 1);
}

}  // namespace
}  // namespace tarvel
