#pragma once
// The receive road set up in process for the benchmarks: a pseudo-terminal
// from tarvel-clocksim's line code, the real Qt serial port opened on its
// slave through a real settings file's [Ports] map, and the receive handler
// with UpdateRate 1 and "Enable Time Update" ticked. The PC's clock is never
// touched: the clock is a double that notes the instant of each call.
#include <poll.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "clocksim/frame_builder.h"
#include "clocksim/line_device.h"
#include "core/control_panel.h"
#include "devices/ini_file_store.h"
#include "devices/qt_serial_port.h"
#include "link/receive_handler.h"
#include "support/recording_doubles.h"

namespace tarvel::bench {

using Instant = std::chrono::steady_clock::time_point;
inline Instant now() { return std::chrono::steady_clock::now(); }

// Stands for the system clock, which this program never sets: writes down
// when each setting was asked for.
class TimestampClock : public SystemClock {
 public:
  explicit TimestampClock(std::size_t expected) { calls.reserve(expected); }
  std::vector<Instant> calls;
  Nanoseconds now() const override { return testing::read_clock(CLOCK_REALTIME); }
  Nanoseconds monotonic_now() const override { return testing::read_clock(CLOCK_MONOTONIC); }
  void set(Nanoseconds) override { calls.push_back(bench::now()); }
  bool synchronised_by_time_service() const override { return false; }
};

inline std::string written_settings(const QTemporaryDir& dir, const std::string& device) {
  if (!dir.isValid()) throw std::runtime_error("no temporary directory");
  const std::string path = dir.path().toStdString() + "/Tarvel.ini";
  std::ofstream(path) << "[Ports]\nCom1=" << device << "\n";
  return path;
}

struct ReceiveRoad {
  explicit ReceiveRoad(std::size_t expected_calls)
      : line(clocksim::LineDevice::open_pty()),
        store(written_settings(dir, line.peer_path())),
        port([this](int number) { return store.device_for_port(number); }),
        clock(expected_calls),
        panel(Services{port, store, clock, alerts, notifier, tray, window, log}) {
    panel.state.UpdateRate = 1;
    panel.state.Secctr = 2;
    panel.controls.UpdateEnable.set_value(1);
    port.on_comm = [this] { MSComm1_OnComm(panel); };
    port.set_port_number(1);
    port.open();
  }

  QTemporaryDir dir;
  clocksim::LineDevice line;
  IniFileStore store;
  QtSerialPort port;
  TimestampClock clock;
  testing::RecordingAlerts alerts;
  testing::RecordingNotifier notifier;
  testing::RecordingLog log;
  testing::NoTray tray;
  testing::HeadlessWindow window;
  ControlPanel panel;
};

// Writes all of the bytes to the simulator's end of the line (whose
// descriptor does not block), waiting while the line takes no more.
inline void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else if (!(n < 0 && errno == EINTR)) {
      throw std::runtime_error("writing to the pseudo-terminal failed");
    }
  }
}

// The frame for second `i` of a run, from 2026-12-16 12:00:00 on.
inline std::string frame_number(long i) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 16;
  t.tm_hour = static_cast<int>((12 + i / 3600) % 24);
  t.tm_min = static_cast<int>((i / 60) % 60);
  t.tm_sec = static_cast<int>(i % 60);
  return clocksim::build_time_frame(t);
}

// Median and high percentiles of durations, in microseconds.
struct Summary {
  double median_us = 0, p90_us = 0, p99_us = 0, max_us = 0;
};

inline Summary summarise(std::vector<double> us) {
  Summary s;
  if (us.empty()) return s;
  std::sort(us.begin(), us.end());
  auto at = [&](double q) {
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(us.size())));
    return us[std::min(us.size(), std::max<std::size_t>(rank, 1)) - 1];
  };
  s.median_us = at(0.5);
  s.p90_us = at(0.9);
  s.p99_us = at(0.99);
  s.max_us = us.back();
  return s;
}

}  // namespace tarvel::bench
