/*
 * A double-click on the date and time display opens the time-quality view.
 */
#include "panel/time_display.h"

#include "core/control_panel.h"

namespace tarvel {

void Timedis_DblClick(ControlPanel& panel) { panel.io.window.show_time_quality(); }

}  // namespace tarvel
