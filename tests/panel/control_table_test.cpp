// The window is drawn from the control table while the typing limits live in
// the control model: the two must say the same.
#include "panel/control_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/control_panel.h"

namespace tarvel {
namespace {

TEST(ControlTable, TextBoxLimitsAreTheModelsLimits) {
  Controls c;
  const std::pair<const char*, const TextBox*> boxes[] = {{"UpdateVal", &c.UpdateVal},
                                                          {"MilliOffset", &c.MilliOffset},
                                                          {"CableDelay", &c.CableDelay},
                                                          {"Settime", &c.Settime},
                                                          {"Setdate", &c.Setdate}};
  int rows = 0;
  for (const ControlSpec& spec : control_table()) {
    if (spec.kind != ControlKind::TextBox) continue;
    ++rows;
    const auto model = std::find_if(std::begin(boxes), std::end(boxes),
                                    [&](const auto& box) { return spec.name == box.first; });
    ASSERT_NE(model, std::end(boxes)) << spec.name << " has no text box in the model";
    EXPECT_EQ(static_cast<std::size_t>(spec.max_length), model->second->max_length()) << spec.name;
  }
  EXPECT_EQ(rows, 5);
}

}  // namespace
}  // namespace tarvel
