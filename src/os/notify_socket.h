#pragma once
// The service manager's notify socket: systemd starts a service of
// Type=notify with $NOTIFY_SOCKET naming a datagram socket, and the service
// tells it how it is with one datagram per message, "KEY=value" lines:
// READY=1 once it has started, STATUS=<a line for systemctl status>,
// WATCHDOG=1 to show that it still works, STOPPING=1 as it ends.
//
// A few lines of our own rather than libsystemd's sd_notify: the protocol is
// one sendto(), and without the library the program links nothing that a
// desktop without systemd lacks, and a test can stand in for systemd with a
// socket of its own.
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <optional>
#include <string>

namespace tarvel {

class NotifySocket {
 public:
  // The socket that `address` names: a path, or "@name" for one in the
  // abstract namespace. Without one (Tarvel was not started by systemd as
  // such a service) it sends nothing.
  explicit NotifySocket(const char* address);
  ~NotifySocket();
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  // The one that $NOTIFY_SOCKET names.
  static const char* address_from_environment();

  bool usable() const { return descriptor_ >= 0; }
  // Sends one message without ever blocking; false when it could not be sent.
  bool send(const std::string& message) const;

 private:
  int descriptor_ = -1;
  sockaddr_un address_{};
  socklen_t address_length_ = 0;
};

// How often to send WATCHDOG=1 when systemd watches the service
// (WatchdogSec=): half of $WATCHDOG_USEC, when that is set and
// $WATCHDOG_PID, if set, names this process. Nothing otherwise.
std::optional<std::chrono::microseconds> watchdog_keep_alive_interval();

}  // namespace tarvel
