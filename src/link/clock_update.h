#pragma once
// Setting the PC's clock from the received frames, every UpdateRate complete
// frames while "Enable Time Update" is ticked, and the two controls that
// govern it.
#include <cstdint>
#include <string>

#include "core/instant.h"

namespace tarvel {

struct ControlPanel;

// Runs once for each complete frame, whose carriage return arrived at
// `arrival`, after TimeString and DateString are rebuilt and before the
// display is written. Reads the frame; every UpdateRate frames, while
// "Enable Time Update" is ticked, sets the PC's clock to the true time it
// names, when it names the second after the frame before it. Then hands the
// frame on (on_complete_frame), with what the update did.
void clock_update(ControlPanel& panel, const ArrivalTime& arrival);

// The update period typed into UpdateVal becomes UpdateRate and is saved.
void UpdateVal_Change(ControlPanel& panel);
// The tick box is saved as "1" or "0".
void UpdateEnable_Click(ControlPanel& panel);

// The update rate a text of UpdateVal stands for: its leading number made
// positive and rounded (halves to even), 1 for 0, at most 32767.
std::int16_t update_rate_of(const std::string& text);

}  // namespace tarvel
