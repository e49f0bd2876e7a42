#pragma once
// The Load of the main window: adds the tray icon, restores every setting into
// its control (the events this raises open the saved port and derive the
// encoded values), empties the port's input and primes the update countdown.
// Thirty steps under one trap: a step that fails sounds the beep and shows a
// warning box, and the sequence goes on with the next step.
namespace tarvel {

struct ControlPanel;

void Form_Load(ControlPanel& panel);

// Where the settings both feed the system's time service and let Tarvel set
// the clock itself, the two would fight: the user is told what to change,
// in the window or, without one, in the settings file (a box). Where Tarvel
// may set the clock and the kernel says a time service keeps it
// synchronised, the user is told so once (a notice).
void warn_of_two_steering_the_clock(ControlPanel& panel);

}  // namespace tarvel
