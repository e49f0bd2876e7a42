#pragma once
// Writing a setting from a handler that has no trap of its own: a store that
// cannot be written never stops the handler; the user is told once, and again
// only after a write went through in between.
#include <string>

#include "core/settings_table.h"

namespace tarvel {

struct ControlPanel;

void save_setting_reported(ControlPanel& panel, Setting setting, const std::string& value);

}  // namespace tarvel
