#pragma once
// SEND: configures the GPS receiver in one batch of commands, then saves the
// time zone, the offset and the cable length.
namespace tarvel {

struct ControlPanel;

// Builds the whole batch first: a field it cannot be built from sends and
// saves nothing and tells the user which field and what it must hold. Then
// sends every command through SendCommand; when the port is not open or a
// write fails, nothing more is sent, nothing is saved and the user is told.
// Only a batch that went out completely saves "TZ", "MilliOffset" and
// "CableFeet", in that order.
void SendButton_Click(ControlPanel& panel);

}  // namespace tarvel
