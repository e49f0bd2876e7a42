#pragma once
// The serial devices of this computer as a user choosing one needs to see
// them: each device once, by its lasting name under /dev/serial/by-id/ when
// it has one, what the system says it is (description, maker, serial
// number), which ComN stands for it, whether this user may open it and, if
// not, why and the fix, and whether a lock file holds it.
//
// The devices come from three places: those the system's port enumerator
// found (handed in, as Qt Serial Port finds them), the links under
// <device root>/serial/by-id/, and the devices that ComN is mapped to. The
// device root is /dev; the tests give a folder of their own.
#include <functional>
#include <string>
#include <vector>

namespace tarvel {

// What the system's port enumerator says of one device.
struct SerialDeviceFacts {
  std::string device;  // "/dev/ttyUSB0"
  std::string description;
  std::string manufacturer;
  std::string serial_number;
};

struct ListedPort {
  // The device itself, links resolved: "/dev/ttyUSB0".
  std::string device;
  // "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0", the name
  // that stays the same whichever USB socket the adapter is in; empty when
  // it has none.
  std::string lasting_name;
  std::string description;
  std::string manufacturer;
  std::string serial_number;
  // The ComN that stand for it now, in order.
  std::vector<int> com_numbers;
  // Empty when this user may open it; otherwise why not, and the fix.
  std::string access_problem;
  // Empty when no lock file holds it; otherwise who holds it, and the file.
  std::string lock;

  // The name to store for it in [Ports]: the lasting one when there is one.
  const std::string& name_to_store() const { return lasting_name.empty() ? device : lasting_name; }
};

// ComN, for N from 1 to 24, names the device this gives.
using PortLookup = std::function<std::string(int number)>;
inline constexpr int kPortNumbers = 24;

std::vector<ListedPort> list_serial_ports(const std::vector<SerialDeviceFacts>& found, const std::string& device_root,
                                          const PortLookup& device_for_port);

// Why this user may not open `device` and what to do about it, or the empty
// text when the user may.
std::string why_device_cannot_be_opened(const std::string& device);

// "Com1, Com3", or "none".
std::string com_names(const std::vector<int>& numbers);

// The listing as "tarvel --list-ports" prints it; `settings` names the
// settings file whose [Ports] was read.
std::string listing_text(const std::vector<ListedPort>& ports, const std::string& settings);

}  // namespace tarvel
