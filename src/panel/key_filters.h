#pragma once
// The typed-character filters of the three numeric boxes. Each gets the code
// of a typed character before the box inserts it and returns the code to let
// through, or 0 to drop it without a sound. Digits and backspace go through,
// "-" only in MilliOffset; Esc empties the box (one Change when it held text)
// and is itself left for the box to ignore. Pasted text is not filtered.
namespace tarvel {

struct ControlPanel;

int UpdateVal_KeyPress(ControlPanel& panel, int code);
int CableDelay_KeyPress(ControlPanel& panel, int code);
int MilliOffset_KeyPress(ControlPanel& panel, int code);

}  // namespace tarvel
