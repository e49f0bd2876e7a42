#pragma once
// Connects the events of the window's controls and of the serial port to
// their handlers. The window's own Load and Unload are called by the program
// (Form_Load, Form_Unload).
namespace tarvel {

struct ControlPanel;

void wire_handlers(ControlPanel& panel);

}  // namespace tarvel
