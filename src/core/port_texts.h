#pragma once
// How the senders (SEND, SEND TIMES) word what went wrong with the port.
#include <string>

#include "core/failure.h"
#include "core/io/serial_port.h"

namespace tarvel {

// Ends every refusal of SEND and SEND TIMES: the receiver or relay and the
// settings file are as they were.
inline constexpr const char* kNothingSent = "\n\nNothing was sent and no setting was saved.";

// The failure of a write, naming the port once: the port's own failures name
// it already, others get its name in front.
inline std::string port_failure_text(const SerialPort& port, const Failure& failure) {
  std::string why = failure.description();
  if (why.find(port.describe()) == std::string::npos) why = port.describe() + ": " + why;
  return why;
}

// Why nothing could be sent when no port is open, and what to do; `button`
// is the caption of the button to press again.
inline std::string port_not_open_text(const SerialPort& port, const std::string& button) {
  return "the serial port " + port.describe() + " is not open. Choose a working port under Serial Port, then press " +
         button + " again.";
}

}  // namespace tarvel
