#pragma once
// The serial port as the handlers use it: one port chosen by number, opened at
// 9600 baud, 8 data bits, no parity, 1 stop bit, one event per received byte.
#include <functional>
#include <string>

#include "core/byte_string.h"
#include "core/instant.h"

namespace tarvel {

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // True from a successful open until the next close.
  virtual bool is_open() const = 0;
  // Closes the port; closing a closed port does nothing.
  virtual void close() = 0;
  // The port number for the next open (1..24); set while closed.
  virtual void set_port_number(int number) = 0;
  virtual int port_number() const = 0;
  // Opens the chosen port, or throws a Failure whose description names the
  // port and its device ("Com3 (/dev/ttyUSB0): no such device").
  virtual void open() = 0;
  // Drops every received byte not yet read.
  virtual void clear_input() = 0;
  // The oldest unread received character as a text of one character, or the
  // empty text when nothing is waiting. Throws a Failure when the device
  // reported an error (it went away, for instance).
  virtual std::string input() = 0;
  // When the character that input() last returned arrived: taken as the
  // port read it from the device.
  virtual ArrivalTime arrival_of_last_input() const = 0;
  // Writes every byte in order with nothing added, or throws a Failure.
  virtual void output(const ByteString& bytes) = 0;
  // "Com3 (/dev/ttyUSB0)": how messages name the chosen port.
  virtual std::string describe() const = 0;
  // After the device went away, or while it is missing: keep trying to open
  // the chosen port, silently, until it opens (then on_reopened is raised;
  // within a second of the device's coming) or the port is closed,
  // renumbered or opened by the program.
  virtual void reopen_when_available() = 0;
  // Whether the latest open failed because the port's device is not there
  // (yet): a USB adapter not plugged in, or not enumerated yet.
  virtual bool device_missing() const { return false; }

  // Raised on the event thread once for each received byte.
  std::function<void()> on_comm;
  // Raised when reopen_when_available succeeded.
  std::function<void()> on_reopened;
};

}  // namespace tarvel
