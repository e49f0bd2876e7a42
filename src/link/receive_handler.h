#pragma once
// The receive road: one run of MSComm1_OnComm per event of the port. The
// last 23 characters read sit in RxWindow; when a carriage return arrives
// with blanks 13 and 14 characters before it, a frame is complete and the
// date, the time and the display are rebuilt.
namespace tarvel {

struct ControlPanel;

void MSComm1_OnComm(ControlPanel& panel);

// What the receive handler does when one of its steps fails: close the port
// and open it again. When it cannot be opened the user is told once and the
// port opens again by itself when the device comes back.
void receive_recovery(ControlPanel& panel);

// After a port selection: a chosen port whose device is missing (an adapter
// not plugged in yet) opens by itself as soon as the device appears; the
// user is told once that Tarvel waits for it.
void await_missing_device(ControlPanel& panel);

// The port opened by itself: its device came back after it had gone away,
// or appeared after it was chosen.
void port_reopened(ControlPanel& panel);

}  // namespace tarvel
