#pragma once
// The serial devices as Qt Serial Port finds them, with what the settings
// map onto them: "tarvel --list-ports", and the window's "Serial ports…"
// dialog, which gives a device to a ComN and opens it.
#include <string>
#include <vector>

#include "os/serial_ports.h"
#include "program/command_line.h"

namespace tarvel {

class ProgramParts;

// What Qt Serial Port finds on this computer now.
std::vector<SerialDeviceFacts> serial_devices_found();

// "tarvel --list-ports": prints the devices with the ComN that the settings
// file of these options maps onto them, reading the file and changing
// nothing. Returns the exit status.
int print_serial_ports(const ProgramOptions& options);

// The devices for the dialog, with the ComN of the running program.
std::vector<ListedPort> serial_ports_of(ProgramParts& parts);

// Gives the device to ComN in [Ports], by its lasting name when it has one,
// then selects ComN under "Serial Port:", which opens it. Returns what went
// wrong with the mapping ("" when it was saved); the port selection says
// itself what went wrong with the opening.
std::string give_device_to_port(ProgramParts& parts, int number, const ListedPort& port);

}  // namespace tarvel
