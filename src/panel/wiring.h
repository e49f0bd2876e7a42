#pragma once
// Connects the events of the window's controls and of the serial port to
// their handlers.
//
// The push buttons SEND, SEND TIMES and HIDE, the tray callback through
// Picture1, and the window's Load and Unload have no control in the model:
// the window calls SendButton_Click, SendTimes_Click, Hide_Click,
// Picture1_MouseMove, Form_Load and Form_Unload directly.
namespace tarvel {

struct ControlPanel;

void wire_handlers(ControlPanel& panel);

}  // namespace tarvel
