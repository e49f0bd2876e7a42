/*
 * Saves the chosen position of the Version or TimeMode list as a number in text through
 * save_setting_reported, and does nothing else.
 */
#include "panel/save_handlers.h"

#include <string>

#include "core/control_panel.h"
#include "core/save_setting.h"

namespace tarvel {

void Version_Click(ControlPanel& panel) {
  save_setting_reported(panel, Setting::RecVersion, std::to_string(panel.controls.Version.list_index()));
}

void TimeMode_Click(ControlPanel& panel) {
  save_setting_reported(panel, Setting::UtcMode, std::to_string(panel.controls.TimeMode.list_index()));
}

}  // namespace tarvel
