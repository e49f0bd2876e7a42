/*
 * Sends messages to the service manager and works out the watchdog interval. The constructor
 * checks the address, fills address_ and address_length_, and opens a non-blocking datagram
 * socket. send posts each message to that address, and sends nothing when the constructor stopped
 * early or the socket could not be made.
 */
#include "os/notify_socket.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tarvel {

NotifySocket::NotifySocket(const char* address) {
  if (address == nullptr) return;
  const std::size_t length = std::strlen(address);
  // A path, or "@" for the abstract namespace; it must fit with its end.
  if (length < 2 || (address[0] != '/' && address[0] != '@') || length >= sizeof address_.sun_path) return;
  address_.sun_family = AF_UNIX;
  std::memcpy(address_.sun_path, address, length);
  if (address[0] == '@') address_.sun_path[0] = '\0';
  // A path counts its ending zero and an abstract name does not, so "@ab" gives the offset of
  // sun_path plus 3.
  address_length_ = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length + (address[0] == '@' ? 0 : 1));
  descriptor_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

NotifySocket::~NotifySocket() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

const char* NotifySocket::address_from_environment() { return std::getenv("NOTIFY_SOCKET"); }

bool NotifySocket::send(const std::string& message) const {
  if (descriptor_ < 0) return false;
  for (;;) {
    const ssize_t sent = ::sendto(descriptor_, message.data(), message.size(), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&address_), address_length_);
    if (sent >= 0) return static_cast<std::size_t>(sent) == message.size();
    if (errno != EINTR) return false;
  }
}

std::optional<std::chrono::microseconds> watchdog_keep_alive_interval() {
  const char* usec = std::getenv("WATCHDOG_USEC");
  if (usec == nullptr) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long long microseconds = std::strtoull(usec, &end, 10);
  // An empty value, trailing characters, an overflow or zero give no interval.
  if (errno != 0 || end == usec || *end != '\0' || microseconds == 0) return std::nullopt;
  if (const char* pid = std::getenv("WATCHDOG_PID")) {
    const long long watched = std::strtoll(pid, &end, 10);
    if (*end != '\0' || watched != static_cast<long long>(::getpid())) return std::nullopt;
  }
  // Worked number: a WATCHDOG_USEC of 30000000 gives a keep-alive every 15000000 microseconds.
  return std::chrono::microseconds(static_cast<long long>(microseconds / 2));
}

}  // namespace tarvel
