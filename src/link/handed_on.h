#pragma once
// What the link hands on to the timing through the panel, which keeps the
// figures of the frames; nothing happens while the panel is not wired.
#include <string>

#include "core/control_panel.h"

namespace tarvel {

inline void hand_on_frame(ControlPanel& panel, const CompleteFrame& frame) {
  if (panel.on_complete_frame) panel.on_complete_frame(frame);
}

inline void hand_on_failed_frame_test(ControlPanel& panel) {
  if (panel.on_frame_test_failed) panel.on_frame_test_failed();
}

// Why no frame may be coming; the empty text when the link works again.
inline void hand_on_link_problem(ControlPanel& panel, const std::string& why) {
  if (panel.on_link_problem) panel.on_link_problem(why);
}

}  // namespace tarvel
