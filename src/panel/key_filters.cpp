/*
 * Filters typed characters for three numeric boxes through one shared filter: digits and backspace
 * pass, minus passes only where allowed, Escape empties the box, and any other code becomes 0.
 */
#include "panel/key_filters.h"

#include "core/control_panel.h"

namespace tarvel {
namespace {

// The character code of "-".
constexpr int kMinus = 45;

int filter(TextBox& box, int code, bool minus_allowed) {
  if (code >= '0' && code <= '9') return code;
  if (code == kBackspace) return code;
  if (code == kMinus && minus_allowed) return code;
  if (code == kEscape) {
    // Raises the box's Change when it held text.
    box.set_text("");
    return code;
  }
  return 0;
}

}  // namespace

int UpdateVal_KeyPress(ControlPanel& panel, int code) { return filter(panel.controls.UpdateVal, code, false); }

int CableDelay_KeyPress(ControlPanel& panel, int code) { return filter(panel.controls.CableDelay, code, false); }

int MilliOffset_KeyPress(ControlPanel& panel, int code) { return filter(panel.controls.MilliOffset, code, true); }

}  // namespace tarvel
