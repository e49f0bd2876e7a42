#pragma once
// The tray steps of the load, in their order: the seven fields of the record,
// then adding the icon.
#include "core/control_panel.h"
#include "panel/tray.h"

namespace tarvel::testing {

inline void add_tray_icon_as_the_load_does(ControlPanel& panel) {
  for (auto step : {fill_tray_size, fill_tray_window, fill_tray_id, fill_tray_flags, fill_tray_callback, fill_tray_icon,
                    fill_tray_tip, add_tray_icon})
    step(panel);
}

}  // namespace tarvel::testing
