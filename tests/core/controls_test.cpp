/*
 * Tests the control models the panel is built on. A text box raises its change only when the text
 * differs, and runs a nested change when a handler writes back. Typing into a box passes a key
 * hook and a length limit, while text set from code ignores that limit. Drop-down and editable
 * lists raise click on each set of an entry and refuse indexes outside the list with Failure.
 * Check boxes take 0 to 2 and click only on a change. EventLog turns a label into a handler that
 * records it.
 */
#include "core/controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/failure.h"

namespace tarvel {
namespace {

// Records the events and the observer calls of the controls under test.
struct EventLog {
  std::vector<std::string> lines;
  // The closure holds this, so the log must outlive every control that keeps it; the line is
  // copied in.
  std::function<void()> record(std::string line) {
    return [this, line] { lines.push_back(line); };
  }
};

TEST(TextBox, ChangeIsRaisedOnlyWhenTheTextDiffers) {
  EventLog log;
  TextBox box(4);
  box.on_change = log.record("change");
  box.set_text("12");
  // The same text again raises nothing; the empty text that follows differs, so it raises the
  // second change.
  box.set_text("12");
  box.set_text("");
  EXPECT_EQ(log.lines, (std::vector<std::string>{"change", "change"}));
}

TEST(TextBox, TextSetFromCodeRunsTheHandlerNestedBeforeTheCallReturns) {
  TextBox box;
  std::vector<std::string> seen;
  box.on_change = [&] {
    seen.push_back(box.text());
    // The nested run sees " 400", which is not "500", so it writes nothing and the recursion ends
    // after one level.
    if (box.text() == "500") box.set_text(" 400");  // a clamp writes back once
  };
  box.set_text("500");
  EXPECT_EQ(seen, (std::vector<std::string>{"500", " 400"}));
  EXPECT_EQ(box.text(), " 400");
}

TEST(TextBox, TypingPassesTheKeyHookAndTheLengthLimit) {
  TextBox box(4);
  int changes = 0;
  box.on_change = [&] { ++changes; };
  box.on_key_press = [](int code) { return code == 'x' ? 0 : code; };
  // 'x' is dropped because the hook returns 0 for it, and '5' is dropped by the limit of 4,
  // leaving four characters and four changes.
  for (char c : std::string("1x2345")) box.type(c);
  EXPECT_EQ(box.text(), "1234");
  EXPECT_EQ(changes, 4);
  box.type(kBackspace);
  EXPECT_EQ(box.text(), "123");
  box.type(13);  // Enter inserts nothing
  EXPECT_EQ(box.text(), "123");
}

TEST(TextBox, TypingActsAtTheSelection) {
  TextBox box(4);
  box.set_text("1234");
  // Start 1 with length 2 covers "23"; typing replaces it, and the caret lands after the new
  // character, at 2.
  box.select(1, 2);
  EXPECT_EQ(box.type('9'), Typed::typed);
  EXPECT_EQ(box.text(), "194");
  EXPECT_EQ(box.selection_start(), 2u);
  box.select(0, 0);
  box.type(kBackspace);  // nothing before the caret
  EXPECT_EQ(box.text(), "194");
  EXPECT_EQ(box.type(3), Typed::not_typed) << "Ctrl+C is the box's own";
  // Start 99 is clamped to the text's length 3, and the length to what remains after it, 0.
  box.select(99, 5);  // clamped to the text
  EXPECT_EQ(box.selection_start(), 3u);
  EXPECT_EQ(box.selection_length(), 0u);
}

TEST(TextBox, CodeSetTextIgnoresTheTypingLimit) {
  TextBox box(4);
  box.set_text("123456");
  EXPECT_EQ(box.text(), "123456");
}

TEST(TextBox, ObserverFollowsEveryChangeBeforeTheHandlerRuns) {
  TextBox box;
  std::vector<std::string> order;
  box.set_observer([&] { order.push_back("observer:" + box.text()); });
  box.on_change = [&] { order.push_back("change:" + box.text()); };
  box.set_text("7");
  EXPECT_EQ(order, (std::vector<std::string>{"observer:7", "change:7"}));
}

class DropDownListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Item data differs from the index: index 2 carries 10.
    list.set_entries({{"Com1", 1}, {"Com2", 2}, {"Com10", 10}});
    list.on_click = log.record("click");
  }
  DropDownList list;
  EventLog log;
};

TEST_F(DropDownListTest, EverySetOfAnEntryRaisesClickEvenTheCurrentOne) {
  list.set_list_index(2);
  // Setting the current index again still raises click.
  list.set_list_index(2);
  EXPECT_EQ(list.list_index(), 2);
  EXPECT_EQ(list.item_data(list.list_index()), 10);
  EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(DropDownListTest, MinusOneClearsTheSelectionSilently) {
  list.set_list_index(1);
  // -1 clears the selection without raising click, and item_data then refuses the -1 index.
  list.set_list_index(-1);
  EXPECT_EQ(list.list_index(), -1);
  EXPECT_EQ(log.lines.size(), 1u);
  EXPECT_THROW(list.item_data(list.list_index()), Failure);
}

TEST_F(DropDownListTest, AnIndexOutsideTheListIsRefusedAndChangesNothing) {
  list.set_list_index(0);
  // 3 is one past the last of the three entries; -2 is below the -1 that means no entry.
  EXPECT_THROW(list.set_list_index(3), Failure);
  EXPECT_THROW(list.set_list_index(-2), Failure);
  EXPECT_EQ(list.list_index(), 0);
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST(EditableList, TypingLeavesNoEntrySelectedAndRaisesNothing) {
  EditableList list;
  int clicks = 0;
  list.set_entries({{"GPS", 0}, {"UTC", 0}});
  list.on_click = [&] { ++clicks; };
  // Text matching no entry is kept as typed.
  list.set_text("Combo1");
  EXPECT_EQ(list.text(), "Combo1");
  list.set_list_index(1);
  EXPECT_EQ(list.text(), "UTC");
  // A text that no longer matches the chosen entry clears the index; only the set_list_index above
  // clicked.
  list.set_text("UT");
  EXPECT_EQ(list.list_index(), -1);
  EXPECT_EQ(list.text(), "UT");
  EXPECT_EQ(clicks, 1);
}

TEST(CheckBox, ClickOnlyWhenTheValueChangesAndOnlyZeroToTwo) {
  CheckBox box;
  int clicks = 0;
  box.on_click = [&] { ++clicks; };
  // This first set raises nothing, so a new box starts at 0; then 0 to 1 and 1 to 2 each click,
  // while the repeated 1 does not.
  box.set_value(0);
  box.set_value(1);
  box.set_value(1);
  box.set_value(2);
  EXPECT_EQ(clicks, 2);
  EXPECT_THROW(box.set_value(3), Failure);
  EXPECT_THROW(box.set_value(-1), Failure);
  EXPECT_EQ(box.value(), 2);
}

}  // namespace
}  // namespace tarvel
