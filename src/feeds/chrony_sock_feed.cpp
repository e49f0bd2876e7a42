#include "feeds/chrony_sock_feed.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/failure.h"
#include "feeds/time_feed_support.h"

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
  if (tv.tv_usec >= 1'000'000) {
    tv.tv_sec += 1;
    tv.tv_usec -= 1'000'000;
  }
  return tv;
}

}  // namespace

ChronySockFeed::ChronySockFeed(std::string socket_path) : path_(std::move(socket_path)) {}

ChronySockFeed::~ChronySockFeed() {
  if (fd_ >= 0) ::close(fd_);
}

std::string ChronySockFeed::describe() const { return "chrony socket " + path_; }

void ChronySockFeed::send(const TimeSample& sample) {
  namespace kind = chrony_sock_failure;
  check_time_sample(sample, describe());

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path_.size() >= sizeof(address.sun_path)) {
    throw Failure(describe() + ": the path is too long for a socket (at most " +
                      std::to_string(sizeof(address.sun_path) - 1) +
                      " characters). Choose a shorter path, the same in chrony.conf and in Tarvel.",
                  kind::kPathTooLong);
  }
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);

  if (fd_ < 0) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
      throw Failure(describe() + ": no socket could be opened to send from: " + std::strerror(errno) + ".",
                    kind::kOther);
    }
  }

  SockSample message{};
  message.tv = to_timeval(sample.arrival);
  message.offset = sample.offset_seconds;
  message.magic = kSockMagic;
  if (::sendto(fd_, &message, sizeof message, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
               sizeof address) == static_cast<ssize_t>(sizeof message)) {
    return;
  }
  const int error = errno;
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      throw Failure(describe() +
                        " does not exist: chronyd is not running, or its chrony.conf lacks the line\n"
                        "refclock SOCK " +
                        path_ + "\nAdd the line, then restart chronyd (systemctl restart chrony).",
                    kind::kMissing);
    case ECONNREFUSED:
      throw Failure(describe() +
                        " is there, but nothing reads it: chronyd has stopped, or the file is not chronyd's "
                        "socket. Start chronyd again (systemctl restart chrony); it makes the socket anew.",
                    kind::kNotReading);
    case EACCES:
    case EPERM:
      throw Failure(describe() + " refuses Tarvel, which runs as " + running_account() +
                        ": chronyd makes the socket writable by root only. After each start of chronyd, let Tarvel's "
                        "own group write to it (chgrp <group> " +
                        path_ + "; chmod g+w,o-rwx " + path_ +
                        ") and make sure that group may enter the folders on the way. Never make the socket writable "
                        "by everyone: any local user could then steer this computer's time.",
                    kind::kRefused);
    case EAGAIN:
    case ENOBUFS:
      throw Failure(describe() +
                        " is full: chronyd is not taking the samples (it may be stopped or stalled). "
                        "This sample was dropped; the next one is sent as usual.",
                    kind::kFull);
    case EPROTOTYPE:
    case ENOTSOCK:
      throw Failure(describe() +
                        " is not a socket that chronyd reads samples from: check the path against the line "
                        "\"refclock SOCK ...\" in chrony.conf.",
                    kind::kNotDatagram);
    default:
      throw Failure(describe() + ": sending the sample failed: " + std::strerror(error) + ".", kind::kOther);
  }
}

}  // namespace tarvel
