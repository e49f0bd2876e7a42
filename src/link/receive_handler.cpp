#include "link/receive_handler.h"

#include <string>

#include "core/step_runner.h"
#include "link/clock_update.h"
#include "panel/control_panel.h"

namespace tarvel {
namespace {

const std::string kNoDate(6, ' ');
const std::string kCarriageReturn(1, '\r');

// The slots of RxWindow joined in order, first to last inclusive.
std::string join_slots(const PanelState& state, int first, int last) {
  std::string text;
  for (int k = first; k <= last; ++k) text += state.RxWindow[static_cast<std::size_t>(k)];
  return text;
}

}  // namespace

void MSComm1_OnComm(ControlPanel& panel) {
  PanelState& state = panel.state;
  SerialPort& port = panel.io.port;
  auto& window = state.RxWindow;

  const Trap trap = [&](const Failure&) { receive_recovery(panel); };

  const Step steps[] = {
      stop_unless([&] { return port.is_open(); }),
      // Slot 22 takes slot 23, which is never written: it becomes empty.
      step([&] {
        for (std::size_t k = 0; k <= 21; ++k) window[k] = window[k + 1];
        window[22] = window[23];
      }),
      step([&] { window[22] = port.input(); }),
      // A frame ends in CR and has blanks at its offsets 8 and 9.
      stop_unless([&] {
        const bool ends = window[22] == kCarriageReturn;
        const bool blank8 = window[8] == " ";
        const bool blank9 = window[9] == " ";
        return ends && blank8 && blank9;
      }),
      step([&] { state.TimeString = join_slots(state, 14, 21); }),
      step([&] { state.DateString = join_slots(state, 0, 5); }),
      step_if([&] { return state.DateString != kNoDate; },
              [&] { state.DateString += "20" + window[6] + window[7]; }),
      step([&] { clock_update(panel); }),
      step([&] { panel.controls.Timedis.set_caption(state.DateString + "     " + state.TimeString); }),
  };
  run_steps(steps, trap);
}

void receive_recovery(ControlPanel& panel) {
  SerialPort& port = panel.io.port;
  try {
    port.close();
    port.open();
  } catch (const Failure& failure) {
    // The device has gone away, most likely unplugged. No port stays open;
    // the user hears of it once, not at every byte, and the port comes back
    // by itself when the device does.
    if (port.is_open()) {
      try {
        port.close();
      } catch (const Failure&) {
      }
    }
    if (panel.link_failures.first(failure.description())) {
      panel.io.notifier.notice(failure.description() +
                               ". Tarvel receives no time until the device is back; it opens the port "
                               "again by itself.");
    }
    port.reopen_when_available();
  }
}

void port_reopened(ControlPanel& panel) {
  panel.link_failures.reset();
  panel.io.notifier.notice(panel.io.port.describe() + " works again; Tarvel receives the time.");
}

}  // namespace tarvel
