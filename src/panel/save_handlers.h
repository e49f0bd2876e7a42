#pragma once
// The two list handlers that only save the choice; the receiver is told at the
// next SEND.
namespace tarvel {

struct ControlPanel;

// Saves the position of Version (0 "6 Channel", 1 "8 Channel", 2 "12 Channel")
// under "RecVersion".
void Version_Click(ControlPanel& panel);

// Saves the position of TimeMode (0 "GPS", 1 "UTC") under "UtcMode".
void TimeMode_Click(ControlPanel& panel);

}  // namespace tarvel
