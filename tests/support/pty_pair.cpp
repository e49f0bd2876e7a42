/*
 * Gives a test a pseudo-terminal. The constructor opens the master, unlocks the slave and sets it
 * raw. write and read move bytes through the master, slave_in_use polls the master for a hang-up,
 * and close_master makes the device vanish.
 */
#include "support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tarvel::testing {
namespace {

// Appends errno's text, so it must run straight after the failing call, before anything else can
// change errno.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

}  // namespace

PtyPair::PtyPair() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) fail("posix_openpt");
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) fail("grantpt/unlockpt");
  const char* name = ptsname(master_);
  if (name == nullptr) fail("ptsname");
  slave_path_ = name;
  // Raw from the start, so that nothing the test writes is echoed or
  // translated before the program has set its own line settings.
  const int slave = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) fail("open " + slave_path_);
  termios settings{};
  // A failure to read the settings is passed over, and the slave keeps the line settings the
  // kernel gave it.
  if (tcgetattr(slave, &settings) == 0) {
    cfmakeraw(&settings);
    tcsetattr(slave, TCSANOW, &settings);
  }
  ::close(slave);
}

PtyPair::~PtyPair() { close_master(); }

void PtyPair::write(const ByteString& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write to " + slave_path_);
    }
    done += static_cast<std::size_t>(n);
  }
}

ByteString PtyPair::read(std::size_t count, std::chrono::milliseconds timeout) {
  ByteString got;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (got.size() < count) {
    // Recomputed on each turn, so retries after EINTR or a hang-up never stretch the wait past the
    // deadline.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{master_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (p.revents & POLLIN) == 0) {
      // POLLHUP alone: no slave is open; nothing can come. Wait out the time
      // without spinning in case the slave opens again.
      if (ready > 0) ::poll(nullptr, 0, static_cast<int>(std::min<long>(left.count(), 10)));
      continue;
    }
    char buffer[256];
    // Never asks for more than is still missing, so bytes beyond count stay queued for the next
    // read.
    const ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - got.size()));
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

bool PtyPair::slave_in_use() const {
  pollfd p{master_, 0, 0};
  ::poll(&p, 1, 0);
  // Polls for no events with a zero timeout; the kernel reports POLLHUP on the master while no
  // process holds the slave open.
  return (p.revents & POLLHUP) == 0;
}

void PtyPair::close_master() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

}  // namespace tarvel::testing
