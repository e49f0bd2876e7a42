#pragma once
// The date and time display: a double-click on it opens the time quality
// view, which shows how well the PC keeps to the master clock.
namespace tarvel {

struct ControlPanel;

void Timedis_DblClick(ControlPanel& panel);

}  // namespace tarvel
