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

  // Non-blocking descriptor to read from and write to.
  int fd() const { return fd_; }
  // The device the other side opens: the pseudo-terminal's slave, or the
  // device given.
  const std::string& peer_path() const { return peer_path_; }
  // Bytes written but not yet taken by the other side (or not yet on the wire).
  int bytes_not_taken() const;

 private:
  LineDevice() = default;
  int fd_ = -1;
  // The simulator keeps the pseudo-terminal's slave open itself: the line then
  // stays up while Tarvel closes and reopens the port (without it the master
  // reports a hang-up at every poll), and its input queue tells how much of
  // what was sent Tarvel has not read yet.
  int slave_fd_ = -1;
  std::string peer_path_;
};

}  // namespace tarvel::clocksim
