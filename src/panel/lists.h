#pragma once
// The entries of the window's drop-down lists, in order, with their item data.
#include <vector>

#include "core/controls.h"

namespace tarvel {

// "Com1".."Com24", item data the port number.
std::vector<ListEntry> comm_sel_entries();
// "-12".."+12" in half hours, item data the offset in half hours (-24..24).
std::vector<ListEntry> time_zone_entries();
// "6 Channel", "8 Channel", "12 Channel", item data 0..2.
std::vector<ListEntry> version_entries();
// "GPS", "UTC", both with item data 0.
std::vector<ListEntry> time_mode_entries();
// "00".."59", item data the number.
std::vector<ListEntry> relay_entries();

// Fills every list of the window.
struct Controls;
void fill_lists(Controls& controls);

}  // namespace tarvel
