/*
 * Builds a control panel over the real serial port and a settings file in a temporary folder, and
 * offers helpers that run the Qt event loop. The constructor writes the [Ports] section before the
 * store opens that file, wires the handlers, and then wraps the port's event and reopen handlers
 * so that each call is counted. pump_events() waits on that count, and saved() reads the file
 * again through a new store.
 */
#include "support/link_fixture.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <sstream>

#include "composition/wiring.h"
#include "panel/lists.h"

namespace tarvel::testing {
namespace {

// This runs in the initializer of `store`, so `config` must be declared before `store`. The map
// iterates in key order, so {3: "/dev/pts/4"} gives "[Ports]\nCom3=/dev/pts/4\n".
std::string written_ports(const TempConfig& config, const std::map<int, std::string>& ports) {
  std::ostringstream ini;
  ini << "[Ports]\n";
  for (const auto& [number, device] : ports) ini << "Com" << number << "=" << device << "\n";
  config.write_file(ini.str());
  return config.settings_path();
}

}  // namespace

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // `done` is checked before the deadline, so a condition that already holds returns true even
  // with a zero timeout.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Wait for events for a short while; an idle loop sleeps in poll.
    QEventLoop loop;
    // Each round runs a new loop that quits after 10 ms, so `done` is checked at least that often.
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

void pump_for(std::chrono::milliseconds time) {
  QEventLoop loop;
  QTimer::singleShot(time, &loop, &QEventLoop::quit);
  loop.exec();
}

double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // The two microsecond fields are summed before the division, so a sum above one million still
  // gives the right total.
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

LinkFixture::LinkFixture(const std::map<int, std::string>& ports)
    : store(written_ports(config, ports)),
      port([this](int number) { return store.device_for_port(number); }),
      panel(Services{port, store, clock, alerts, notifier, tray, window, log}) {
  fill_lists(panel.controls);
  // Wired as the program wires it; the port's events are counted on the way
  // to their handlers.
  wire_handlers(panel);
  // The handler that wire_handlers() installed is captured by copy, so this wrapping must come
  // after the wiring.
  port.on_comm = [this, handler = port.on_comm] {
    ++events;
    handler();
  };
  port.on_reopened = [this, handler = port.on_reopened] {
    ++reopened;
    handler();
  };
  // As after startup: the first clock update comes with the second frame.
  panel.state.UpdateRate = 1;
  panel.state.Secctr = 2;
}

void LinkFixture::select_port(int number) {
  const auto& entries = panel.controls.CommSel.entries();
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (entries[k].item_data == number) {
      panel.controls.CommSel.set_list_index(static_cast<int>(k));
      return;
    }
  }
  // A number with no list entry throws, so the selection is never left unchanged without notice.
  throw std::runtime_error("no entry for Com" + std::to_string(number));
}

std::string LinkFixture::saved(Setting setting, const std::string& default_value) const {
  IniFileStore fresh(config.settings_path());
  // row_of() gives the section and key under which the setting is stored.
  const SettingRow& row = row_of(setting);
  return fresh.get_setting(std::string(row.section), std::string(row.key), default_value);
}

bool LinkFixture::pump_events(std::size_t count, std::chrono::milliseconds timeout) {
  // The target is fixed before pumping, so events raised earlier do not count. With events at 5
  // and count 3, it waits for 8.
  const std::size_t target = events + count;
  return pump_until([&] { return events >= target; }, timeout);
}

}  // namespace tarvel::testing
