// The window is drawn from the control table while the events and the typing
// limits live in the control model: every control that the user acts on has
// a model control of the same name and kind.
#include "panel/control_table.h"

#include <gtest/gtest.h>

#include "core/control_panel.h"

namespace tarvel {
namespace {

// Whether the model control is of the kind the table draws.
bool same_kind(ControlKind kind, Control* model) {
  switch (kind) {
    case ControlKind::TextBox:
      return dynamic_cast<TextBox*>(model) != nullptr;
    case ControlKind::EditableList:
      return dynamic_cast<EditableList*>(model) != nullptr;
    case ControlKind::DropDownList:
      return dynamic_cast<DropDownList*>(model) != nullptr && dynamic_cast<EditableList*>(model) == nullptr;
    case ControlKind::CheckBox:
      return dynamic_cast<CheckBox*>(model) != nullptr;
    case ControlKind::PushButton:
      return dynamic_cast<CommandButton*>(model) != nullptr;
    case ControlKind::PictureBox:
      return dynamic_cast<PictureBox*>(model) != nullptr;
    case ControlKind::Label:
      return dynamic_cast<Label*>(model) != nullptr;
    case ControlKind::Image:
    case ControlKind::Frame:
      return false;
  }
  return false;
}

TEST(ControlTable, EveryControlTheUserActsOnHasAModelControlOfItsKind) {
  Controls c;
  for (const ControlRow& row : control_table()) {
    Control* model = find_control(c, row.name);
    if (row.kind == ControlKind::Image || row.kind == ControlKind::Frame ||
        (row.kind == ControlKind::Label && row.name != "Timedis")) {
      EXPECT_EQ(model, nullptr) << row.name << " shows only what the table gives it";
      continue;
    }
    ASSERT_NE(model, nullptr) << row.name << " has no control in the model";
    EXPECT_TRUE(same_kind(row.kind, model)) << row.name << " is of another kind in the model";
  }
}

}  // namespace
}  // namespace tarvel
