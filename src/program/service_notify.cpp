/*
 * Speaks the systemd notify protocol over a NotifySocket. ready sends READY=1 with a status line,
 * then starts a timer that repeats the status, adding WATCHDOG=1 when a keep-alive interval is
 * set. stopping halts the timer and sends STOPPING=1. When the socket is unusable, the constructor
 * and ready return early, so the timer never starts.
 */
#include "program/service_notify.h"

#include <algorithm>

#include "core/control_panel.h"
#include "timing/quality_report.h"

namespace tarvel {
namespace {

// A status line is one line.
std::string one_line(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace

ServiceNotify::ServiceNotify(const char* socket_address, std::function<std::string()> status)
    : socket_(socket_address), status_(std::move(status)) {
  if (!socket_.usable()) return;
  std::chrono::milliseconds interval = kStatusInterval;
  if (const auto keep_alive = watchdog_keep_alive_interval()) {
    watchdog_ = true;
    // The period is the smaller of the status interval and the keep-alive, but at least 1 ms. A
    // 2.5 s keep-alive gives 2500 ms ticks; a 0.4 ms one gives 1 ms.
    interval = std::max(std::chrono::milliseconds(1),
                        std::min(interval, std::chrono::duration_cast<std::chrono::milliseconds>(*keep_alive)));
  }
  ticks_.setInterval(interval);
  QObject::connect(&ticks_, &QTimer::timeout, [this] { tick(); });
}

ServiceNotify::ServiceNotify(std::function<std::string()> status)
    : ServiceNotify(NotifySocket::address_from_environment(), std::move(status)) {}

ServiceNotify::~ServiceNotify() = default;

void ServiceNotify::ready() {
  if (!socket_.usable()) return;
  socket_.send("READY=1\nSTATUS=" + one_line(status_()));
  ticks_.start();
}

void ServiceNotify::stopping() {
  ticks_.stop();
  socket_.send("STOPPING=1");
}

void ServiceNotify::tick() {
  socket_.send(std::string(watchdog_ ? "WATCHDOG=1\n" : "") + "STATUS=" + one_line(status_()));
}

std::string service_status(ControlPanel& panel) {
  const SerialPort& port = panel.io.port;
  const TimingState& timing = panel.timing;
  if (!port.is_open() || !timing.link_problem.empty()) {
    const std::string why = timing.link_problem.empty() ? port.describe() + " is not open" : timing.link_problem;
    return "no time: " + why;
  }
  const ArrivalTime now{panel.io.clock.now(), panel.io.clock.monotonic_now()};
  return port.describe() + ": " + quality_report(timing, now).offset;
}

}  // namespace tarvel
