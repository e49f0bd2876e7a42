#pragma once
// The time service fed through chronyd's SOCK reference clock: one datagram
// per sample to the Unix socket that chronyd creates for a line
// "refclock SOCK <path>" in chrony.conf.
//
// Every send finds the socket by its path anew, so a chronyd that was
// restarted (and made a new socket) is reached by the next sample; nothing
// waits and nothing is queued here. Before each sample the socket found is
// checked: a socket, owned by root, chronyd or Tarvel's own user, and not
// writable by others (whoever may write to it steers this computer's time).
// The sample then goes to that very socket, not to whatever has taken its
// name meanwhile.
#include <sys/stat.h>

#include <string>

#include "core/io/time_service.h"

namespace tarvel {

// The kinds of the Failures that ChronySockFeed::send throws.
namespace chrony_sock_failure {
inline constexpr char kMissing[] = "socket missing";           // no such file: chronyd not running or not configured
inline constexpr char kNotReading[] = "socket not read";       // the file is there, nobody reads it
inline constexpr char kRefused[] = "refused";                  // no write permission
inline constexpr char kFull[] = "socket full";                 // chronyd is not taking the samples
inline constexpr char kNotDatagram[] = "not chrony's socket";  // a stream socket or other file
inline constexpr char kOtherOwner[] = "socket of another user";
inline constexpr char kOpenToAll[] = "socket writable by others";
inline constexpr char kPathTooLong[] = "path too long";
inline constexpr char kOther[] = "send failed";
}  // namespace chrony_sock_failure

class ChronySockFeed : public TimeServiceFeed {
 public:
  explicit ChronySockFeed(std::string socket_path);
  ~ChronySockFeed() override;
  ChronySockFeed(const ChronySockFeed&) = delete;
  ChronySockFeed& operator=(const ChronySockFeed&) = delete;

  void send(const TimeSample& sample) override;
  std::string describe() const override;

 private:
  // The socket at the path now, checked, as a descriptor to send to.
  int checked_target() const;
  // Throws unless what `info` describes is a socket only chronyd and Tarvel
  // may hand out.
  void check_socket(const struct stat& info) const;

  std::string path_;
  int fd_ = -1;  // unbound and unconnected; opened at the first send
};

}  // namespace tarvel
