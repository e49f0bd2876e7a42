#pragma once
// The simulator's end of the serial line: the master side of a new
// pseudo-terminal, or a serial device set to 9600 baud, 8N1, raw.
#include <string>

namespace tarvel::clocksim {

class LineDevice {
 public:
  // Opens a pseudo-terminal pair. Throws std::runtime_error.
  static LineDevice open_pty();
  // Opens and sets up a serial device. Throws std::runtime_error.
  static LineDevice open_device(const std::string& path);

  LineDevice(LineDevice&& other) noexcept;
  LineDevice& operator=(LineDevice&&) = delete;
  LineDevice(const LineDevice&) = delete;
  ~LineDevice();

  bool is_pty() const { return pty_; }
  // Non-blocking descriptor to read from and write to.
  int fd() const { return fd_; }
  // The device the other side opens: the pseudo-terminal's slave, or the
  // device given.
  const std::string& peer_path() const { return peer_path_; }
  // Whether anyone is at the other end: always for a device; for the
  // pseudo-terminal, while some process holds its slave open. Like a closed
  // serial port, a slave that nobody holds open keeps nothing that is sent.
  bool peer_listening() const;
  // Bytes written but not yet read by the other side (for a device: not yet
  // on the wire).
  int bytes_not_taken() const;

 private:
  LineDevice() = default;
  int fd_ = -1;
  bool pty_ = false;
  std::string peer_path_;
};

}  // namespace tarvel::clocksim
