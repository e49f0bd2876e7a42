#pragma once
// SEND TIMES: the four relay closure times to the VR-306K relay unit in one
// 17-byte message, then the eight selections saved.
#include <array>

#include "core/byte_string.h"

namespace tarvel {

struct ControlPanel;

// Minute and second of each closure as bytes, in closure order, then a 0 and
// "$VR-306K": no prefix, no checksum, no line end.
ByteString relay_message(const std::array<int, 4>& minutes, const std::array<int, 4>& seconds);

// Builds the whole message from the eight relay lists and writes it in one
// write; only then saves "Min0".."Min3", "Sec0".."Sec3". A list with no entry
// selected, a port that is not open or a write that fails sends and saves
// nothing and tells the user.
void SendTimes_Click(ControlPanel& panel);

}  // namespace tarvel
