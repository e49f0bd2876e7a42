/*
 * Sends each time sample as one fixed-size datagram to chronyd's SOCK socket. send builds the
 * socket address from the path, checked_target opens and stats the file there, and check_socket
 * tests its type, owner and mode. The datagram then goes through /proc/self/fd to the descriptor
 * that was checked, and to the path only when /proc is absent. One unbound datagram socket, opened
 * at the first send, serves all later sends and is closed by the destructor. Every failure throws
 * a Failure whose kind, from chrony_sock_failure, says which case was met.
 */
#include "feeds/chrony_sock_feed.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/failure.h"
#include "feeds/time_feed_support.h"
#include "os/error_text.h"
#include "os/file_durability.h"

namespace tarvel {
namespace {

// The message chronyd's SOCK driver reads (refclock_sock.c in chrony): the
// system time of the measurement and the true time minus that system time.
// chronyd drops a message of any other size or magic without a word.
struct SockSample {
  timeval tv;
  double offset;
  int pulse;  // 0: a sample of full time, not a bare second pulse
  int leap;   // 0: no leap second announced
  int pad;
  int magic;
};
constexpr int kSockMagic = 0x534f434b;  // "SOCK"
static_assert(sizeof(SockSample) == sizeof(timeval) + sizeof(double) + 4 * sizeof(int),
              "chronyd reads the fields without padding between them");

// The arrival to the nearest microsecond, which is all a timeval holds.
timeval to_timeval(const timespec& arrival) {
  timeval tv{};
  tv.tv_sec = arrival.tv_sec;
  tv.tv_usec = static_cast<suseconds_t>((arrival.tv_nsec + 500) / 1000);
  // Rounding can reach a whole second: 12 s + 999999600 ns gives (999999600 + 500) / 1000 =
  // 1000000 µs, carried here to 13 s + 0 µs.
  if (tv.tv_usec >= 1'000'000) {
    tv.tv_sec += 1;
    tv.tv_usec -= 1'000'000;
  }
  return tv;
}

// A send to `path` into `address`, or false when it does not fit.
bool address_of(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // The copy needs room for the terminating zero, so on Linux, where sun_path holds 108 bytes, a
  // path of 107 characters fits and one of 108 does not.
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Closes the descriptor it holds when it leaves scope, whether send returns or throws; a negative
// descriptor is left alone.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

ChronySockFeed::ChronySockFeed(std::string socket_path) : path_(std::move(socket_path)) {}

// Closes the sending socket only if a send ever opened it.
ChronySockFeed::~ChronySockFeed() {
  if (fd_ >= 0) ::close(fd_);
}

std::string ChronySockFeed::describe() const { return "chrony socket " + path_; }

// O_PATH holds the file without opening it for reading or connecting to it, so neither read
// permission nor a listener is needed here.
int ChronySockFeed::checked_target() const {
  namespace kind = chrony_sock_failure;
  // The socket itself, as a send would find it (through symbolic links),
  // held so that the check and the send meet the same socket.
  const int target = ::open(path_.c_str(), O_PATH | O_CLOEXEC);
  struct stat info {};
  if (target < 0 || ::fstat(target, &info) != 0) {
    // Saved at once, because the close below may change errno.
    const int error = errno;
    if (target >= 0) ::close(target);
    // ENOTDIR, a part of the path that is not a folder, counts as missing too.
    if (error == ENOENT || error == ENOTDIR) {
      throw Failure(describe() +
                        " does not exist: chronyd is not running, or its chrony.conf lacks the line \"refclock SOCK " +
                        path_ + "\". Add the line, then restart chronyd (systemctl restart chrony).",
                    kind::kMissing);
    }
    // From open, EACCES means a folder on the path may not be searched.
    if (error == EACCES) {
      throw Failure(describe() + " cannot be reached by Tarvel, which runs as " + running_account() +
                        ": a folder on the way may not be entered by it. Keep the socket directly in /run, " +
                        trust_advice() + ".",
                    kind::kRefused);
    }
    throw Failure(describe() + " cannot be found: " + error_text(error) + ".", kind::kOther);
  }
  // The held descriptor is closed before the failure is thrown again, so a refused socket leaves
  // no descriptor open.
  try {
    check_socket(info);
  } catch (const Failure&) {
    ::close(target);
    throw;
  }
  return target;
}

void ChronySockFeed::check_socket(const struct stat& info) const {
  namespace kind = chrony_sock_failure;
  // The type comes first, so a regular file at the path gets the not-a-socket failure, not one
  // about its owner.
  if (!S_ISSOCK(info.st_mode)) {
    throw Failure(describe() + " is " + kind_of_file(info.st_mode) +
                      ", not a socket that chronyd reads samples from: check the path against the line "
                      "\"refclock SOCK ...\" in chrony.conf.",
                  kind::kNotDatagram);
  }
  if (!trusted_owner(info.st_uid)) {
    throw Failure(describe() + " belongs to " + account_of(info.st_uid) +
                      ", not to root, chronyd or Tarvel's own user: chronyd did not make it, so Tarvel sends it no "
                      "sample. Remove it (sudo rm " +
                      path_ +
                      ") and restart chronyd (systemctl restart chrony), which makes its socket itself; keep it in "
                      "a folder where only root may make files, such as /run.",
                  kind::kOtherOwner);
  }
  // Only the bit for others is tested: a socket with mode 0770 passes, one with 0777 is refused.
  if ((info.st_mode & S_IWOTH) != 0) {
    throw Failure(describe() + " has mode " + mode_text(info.st_mode) +
                      ": every local user may write to it and so steer this computer's time, so Tarvel sends it no "
                      "sample. Let only Tarvel's own group write to it (chmod o-w " +
                      path_ + "), " + trust_advice() + ".",
                  kind::kOpenToAll);
  }
}

void ChronySockFeed::send(const TimeSample& sample) {
  namespace kind = chrony_sock_failure;
  sockaddr_un address{};
  // Tested before anything is opened, so an overlong path fails the same way on every send.
  if (!address_of(path_, address)) {
    throw Failure(describe() + ": the path is too long for a socket (at most " +
                      std::to_string(sizeof(address.sun_path) - 1) +
                      " characters). Choose a shorter path, the same in chrony.conf and in Tarvel.",
                  kind::kPathTooLong);
  }
  const Descriptor target{checked_target()};

  // If socket() fails, fd_ stays -1 and the next send tries again.
  if (fd_ < 0) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
      throw Failure(describe() + ": no socket could be opened to send from: " + error_text(errno) + ".", kind::kOther);
    }
  }

  // Value-initialised, so pulse, leap and pad go out as zero.
  SockSample message{};
  message.tv = to_timeval(sample.arrival);
  message.offset = sample.offset_seconds;
  message.magic = kSockMagic;
  // The checked socket by its descriptor; by its path only where /proc is
  // missing.
  sockaddr_un checked{};
  address_of("/proc/self/fd/" + std::to_string(target.fd), checked);
  // MSG_DONTWAIT turns a full receive queue into EAGAIN instead of a wait; MSG_NOSIGNAL keeps a
  // failed send from raising SIGPIPE.
  ssize_t sent = ::sendto(fd_, &message, sizeof message, MSG_DONTWAIT | MSG_NOSIGNAL,
                          reinterpret_cast<sockaddr*>(&checked), sizeof checked);
  // Only when /proc/self/fd itself is missing; with /proc present, ENOENT falls through to the
  // switch below.
  if (sent < 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
    sent = ::sendto(fd_, &message, sizeof message, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
                    sizeof address);
  }
  if (sent == static_cast<ssize_t>(sizeof message)) return;
  // Saved before the message texts are built, since building them may change errno.
  const int error = errno;
  switch (error) {
    case ENOENT:
    // ECONNREFUSED: a socket file with nothing bound to it, as chronyd leaves behind when it
    // stops.
    case ECONNREFUSED:
      throw Failure(describe() +
                        " is there, but nothing reads it: chronyd has stopped, or the file is not chronyd's "
                        "socket. Start chronyd again (systemctl restart chrony); it makes the socket anew.",
                    kind::kNotReading);
    case EACCES:
    case EPERM:
      throw Failure(describe() + " refuses Tarvel, which runs as " + running_account() +
                        ": the socket does not let that user write to it. After each start of chronyd, let Tarvel's "
                        "own group write to it (chgrp <group> " +
                        path_ + "; chmod g+w,o-rwx " + path_ + "), " + trust_advice() +
                        ". Never make the socket writable by everyone: any local user could then steer this "
                        "computer's time.",
                    kind::kRefused);
    case EAGAIN:
    case ENOBUFS:
      throw Failure(describe() +
                        " is full: chronyd is not taking the samples (it may be stopped or stalled). "
                        "This sample was dropped; the next one is sent as usual.",
                    kind::kFull);
    // EPROTOTYPE comes from a stream socket at the path, which a datagram cannot reach.
    case EPROTOTYPE:
    case ENOTSOCK:
      throw Failure(describe() +
                        " is not a socket that chronyd reads samples from: check the path against the line "
                        "\"refclock SOCK ...\" in chrony.conf.",
                    kind::kNotDatagram);
    default:
      throw Failure(describe() + ": sending the sample failed: " + error_text(error) + ".", kind::kOther);
  }
}

}  // namespace tarvel
