// The receive road fed any bytes, one port event per byte, through the
// handlers as the program wires them, with the clock updated at every
// complete frame: no notice, box or log line holds a control character as
// the line brought it. The system clock is the recording double: a fuzzer
// must never set this machine's clock.
#include <cstdint>
#include <deque>
#include <string>

#include "composition/wiring.h"
#include "core/control_panel.h"
#include "fuzz/fuzz_check.h"
#include "panel/lists.h"
#include "support/feeding_port.h"
#include "support/raw_controls.h"
#include "support/recording_doubles.h"

namespace {

using namespace tarvel;

// Every byte arrives at the same moment, and the clock answers it too, so
// that a run depends on its input alone.
constexpr Nanoseconds kNow = 1797415200LL * kNanosecondsPerSecond;  // 2026-12-16 10:00:00 UTC
constexpr Nanoseconds kMonotonic = 1000 * kNanosecondsPerSecond;

struct Panel : testing::PanelOnDoubles<testing::FeedingPort> {
  Panel() {
    fill_lists(panel.controls);
    wire_handlers(panel);
    clock.realtime = kNow;
    clock.monotonic = kMonotonic;
    // Every complete frame updates the clock.
    panel.state.Secctr = 1;
    panel.state.UpdateRate = 1;
    panel.controls.UpdateEnable.set_value(1);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Panel p;
  const auto& window = p.panel.state.RxWindow;
  // The last 23 bytes received, oldest first, as the window must hold them.
  std::deque<std::string> last(23);
  // The notices, boxes and log lines checked so far.
  std::size_t told = 0, shown = 0, logged = 0;

  for (std::size_t k = 0; k < size; ++k) {
    const std::string byte(1, static_cast<char>(data[k]));
    const std::string time_before = p.panel.state.TimeString;
    const std::string caption_before = p.panel.controls.Timedis.caption();
    const std::size_t calls_before = p.clock.calls.size();

    p.port.feed(byte, {kNow, kMonotonic});
    last.pop_front();
    last.push_back(byte);

    FUZZ_CHECK(p.port.waiting.empty());
    FUZZ_CHECK(window[23].empty());
    // The port never fails here: whatever the clock update meets, it tells
    // it itself and leaves the port to the receive recovery's own failures.
    FUZZ_CHECK(p.port.calls.empty());
    // Whatever the line brought, no message holds a control character raw.
    for (; told < p.notifier.notices.size(); ++told) FUZZ_CHECK(!testing::holds_raw_control(p.notifier.notices[told]));
    for (; shown < p.alerts.events.size(); ++shown) FUZZ_CHECK(!testing::holds_raw_control(p.alerts.events[shown]));
    for (; logged < p.log.lines.size(); ++logged) FUZZ_CHECK(!testing::holds_raw_control(p.log.lines[logged]));
    for (std::size_t slot = 0; slot < 23; ++slot) FUZZ_CHECK(window[slot] == last[slot]);

    const bool frame = byte == "\r" && window[8] == " " && window[9] == " ";
    if (!frame) {
      // Only a complete frame rebuilds the texts or reaches the clock.
      FUZZ_CHECK(p.clock.calls.size() == calls_before);
      FUZZ_CHECK(p.panel.state.TimeString == time_before);
      FUZZ_CHECK(p.panel.controls.Timedis.caption() == caption_before);
      continue;
    }
    std::string time;
    for (std::size_t slot = 14; slot <= 21; ++slot) time += window[slot];
    FUZZ_CHECK(p.panel.state.TimeString == time);
    FUZZ_CHECK(p.clock.calls.size() <= calls_before + 1);
    FUZZ_CHECK(p.panel.controls.Timedis.caption() == p.panel.state.DateString + "     " + p.panel.state.TimeString);
  }
  return 0;
}
