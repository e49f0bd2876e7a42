#pragma once
// Tarvel as a systemd service of Type=notify: READY=1 once the start-up has
// run, a STATUS line with the port and the latest offset for "systemctl
// status", and, when the unit asks for it (WatchdogSec=), a keep-alive from
// the event loop: a timer of that loop sends them, so they stop when the loop
// hangs, and systemd then restarts the service. STOPPING=1 as it ends.
// Started other than by systemd, it does nothing.
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "os/notify_socket.h"

namespace tarvel {

struct ControlPanel;

class ServiceNotify {
 public:
  // How often the status is told when no watchdog asks for more.
  static constexpr std::chrono::milliseconds kStatusInterval{5000};

  // The socket and the watchdog as the environment names them; `status`
  // gives the STATUS line. Needs the application object.
  ServiceNotify(const char* socket_address, std::function<std::string()> status);
  explicit ServiceNotify(std::function<std::string()> status);
  ~ServiceNotify();
  ServiceNotify(const ServiceNotify&) = delete;
  ServiceNotify& operator=(const ServiceNotify&) = delete;

  // The start-up has run: READY=1 with the status, then the timer.
  void ready();
  // The program ends.
  void stopping();

 private:
  void tick();

  NotifySocket socket_;
  std::function<std::string()> status_;
  bool watchdog_ = false;
  QTimer ticks_;
};

// The STATUS line: "Com1 (/dev/ttyUSB0): PC 0.8 ms ahead of the master
// clock", or why no time comes.
std::string service_status(ControlPanel& panel);

}  // namespace tarvel
