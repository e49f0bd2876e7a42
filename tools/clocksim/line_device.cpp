#include "clocksim/line_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tarvel::clocksim {

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Raw bytes, 9600 baud, 8 data bits, no parity, 1 stop bit, no flow control.
void make_raw_9600(int fd, const std::string& name) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) fail("cannot read the line settings of " + name);
  cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
  if (tcsetattr(fd, TCSANOW, &tio) != 0) fail("cannot set the line settings of " + name);
}

}  // namespace

LineDevice LineDevice::open_pty() {
  LineDevice line;
  line.pty_ = true;
  line.fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (line.fd_ < 0) fail("cannot open a pseudo-terminal");
  if (grantpt(line.fd_) != 0 || unlockpt(line.fd_) != 0) fail("cannot unlock the pseudo-terminal");
  char name[128];
  if (ptsname_r(line.fd_, name, sizeof name) != 0) fail("cannot name the pseudo-terminal");
  line.peer_path_ = name;
  // Raw from the start: the slave must neither echo what is sent nor turn
  // CR into LF before Tarvel sets its own line settings. They stay set while
  // the master is open.
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) fail("cannot open " + line.peer_path_);
  make_raw_9600(slave, line.peer_path_);
  ::close(slave);
  return line;
}

LineDevice LineDevice::open_device(const std::string& path) {
  LineDevice line;
  line.fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (line.fd_ < 0) fail("cannot open " + path);
  make_raw_9600(line.fd_, path);
  tcflush(line.fd_, TCIOFLUSH);
  line.peer_path_ = path;
  return line;
}

LineDevice::LineDevice(LineDevice&& other) noexcept
    : fd_(other.fd_), pty_(other.pty_), peer_path_(std::move(other.peer_path_)) {
  other.fd_ = -1;
}

LineDevice::~LineDevice() {
  if (fd_ >= 0) ::close(fd_);
}

bool LineDevice::peer_listening() const {
  if (!pty_) return true;
  // The master reports a hang-up while no slave is open.
  pollfd p{fd_, 0, 0};
  return ::poll(&p, 1, 0) >= 0 && (p.revents & POLLHUP) == 0;
}

int LineDevice::bytes_not_taken() const {
  int count = 0;
  if (!pty_) return ioctl(fd_, TIOCOUTQ, &count) == 0 ? count : 0;
  if (!peer_listening()) return 0;
  // The slave's input queue; a second descriptor on it changes nothing for
  // the process that reads it.
  const int slave = ::open(peer_path_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) return 0;
  if (ioctl(slave, FIONREAD, &count) != 0) count = 0;
  ::close(slave);
  return count;
}

}  // namespace tarvel::clocksim
