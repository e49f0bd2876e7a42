#pragma once
// A control panel whose port and settings store live in memory, for the byte
// tables of the send paths. These tests link only the core library, so the
// real port and settings file cannot be used here; the end-to-end tests run
// the same handlers over a real pseudo-terminal and a real settings file.
#include "composition/wiring.h"
#include "core/control_panel.h"
#include "panel/lists.h"
#include "support/feeding_port.h"
#include "support/recording_doubles.h"

namespace tarvel::testing {

struct MemoryPanel : PanelOnDoubles<FeedingPort> {
  // The lists filled and every event connected as the window connects it,
  // so that setting a field from a test runs what the window runs.
  MemoryPanel() {
    fill_lists(panel.controls);
    wire_handlers(panel);
  }
};

}  // namespace tarvel::testing
