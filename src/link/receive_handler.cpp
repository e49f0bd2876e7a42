#include "link/receive_handler.h"

#include <string>

#include "core/control_panel.h"
#include "core/save_setting.h"
#include "core/step_runner.h"
#include "link/clock_update.h"
#include "link/frame_texts.h"
#include "link/handed_on.h"

namespace tarvel {
namespace {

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
  // When the frame's carriage return arrived: taken once, as the frame
  // completes, and handed on with it.
  ArrivalTime arrival;

  const Step steps[] = {
      stop_unless([&] { return port.is_open(); }),
      // Slot 22 takes slot 23, which is never written: it becomes empty.
      step([&] {
        for (std::size_t k = 0; k <= 21; ++k) window[k] = window[k + 1];
        window[22] = window[23];
      }),
      step([&] {
        window[22] = port.input();
        if (!window[22].empty()) panel.recoveries_without_input = 0;
      }),
      // A frame ends in CR and has blanks at its offsets 8 and 9.
      stop_unless([&] {
        const bool ends = window[22] == kCarriageReturn;
        const bool blank8 = window[8] == " ";
        const bool blank9 = window[9] == " ";
        if (ends && !(blank8 && blank9)) hand_on_failed_frame_test(panel);
        if (ends && blank8 && blank9) arrival = port.arrival_of_last_input();
        return ends && blank8 && blank9;
      }),
      step([&] { state.TimeString = join_slots(state, 14, 21); }),
      step([&] { state.DateString = join_slots(state, 0, 5); }),
      step_if([&] { return state.DateString != kNoDate; }, [&] { state.DateString += "20" + window[6] + window[7]; }),
      step([&] { clock_update(panel, arrival); }),
      step([&] { panel.controls.Timedis.set_caption(state.DateString + "     " + state.TimeString); }),
  };
  run_steps(steps, trap);
}

namespace {

// No port stays open; the user hears of it once, not at every byte, and the
// port comes back by itself when the device does.
void wait_for_device(ControlPanel& panel, const std::string& why) {
  panel.io.log.error("lost " + why);
  hand_on_link_problem(panel, why);
  if (panel.link_failures.first(why, panel.io.clock.monotonic_now())) {
    panel.io.notifier.notice(why +
                             ". Tarvel receives no time until the device is back; it opens the port "
                             "again by itself." +
                             times_met_text(panel.link_failures.times_met()));
    panel.link_loss_told = true;
  }
  panel.io.port.reopen_when_available();
}

}  // namespace

void receive_recovery(ControlPanel& panel) {
  SerialPort& port = panel.io.port;
  // Characters are lost with the close: the next frame follows none.
  panel.previous_frame.reset();
  const bool failed_since_reopen = panel.recoveries_without_input++ > 0;
  try {
    port.close();
    if (failed_since_reopen) {
      // Reopened and failed again before a single character came: reopening
      // at once would only repeat that at every turn of the event loop.
      wait_for_device(panel, port.describe() + ": the device fails again as soon as it is opened");
      return;
    }
    port.open();
    panel.io.log.line("reopened " + port.describe() + " after a failed read");
  } catch (const Failure& failure) {
    // The device has gone away, most likely unplugged.
    wait_for_device(panel, failure.description());
  }
}

void await_missing_device(ControlPanel& panel) {
  SerialPort& port = panel.io.port;
  panel.device_awaited = panel.state.PortError != 0 && !port.is_open() && port.device_missing();
  if (!panel.device_awaited) return;
  panel.io.log.line("waiting for the device of " + port.describe());
  panel.io.notifier.notice("Tarvel waits for the device of " + port.describe() +
                           " and opens the port as soon as it appears.");
  port.reopen_when_available();
}

void port_reopened(ControlPanel& panel) {
  panel.previous_frame.reset();
  panel.link_failures.reset();
  panel.recoveries_without_input = 0;
  hand_on_link_problem(panel, "");
  const std::string port = panel.io.port.describe();
  if (panel.device_awaited) {
    // The selection failed only for want of the device: now that it opened,
    // the choice is kept as a selection that worked keeps it.
    panel.device_awaited = false;
    panel.link_loss_told = false;
    panel.io.log.line("opened " + port + ": the device appeared");
    save_setting_reported(panel, Setting::Qorcomm, std::to_string(panel.io.port.port_number()));
    panel.io.notifier.good_news(port + ": the device appeared and the port is open; Tarvel receives the time.");
    return;
  }
  panel.io.log.line("reopened " + port + ": the device is back");
  // Only a loss that was told is worth an all-clear.
  if (!panel.link_loss_told) return;
  panel.link_loss_told = false;
  panel.io.notifier.good_news(port + " works again; Tarvel receives the time.");
}

}  // namespace tarvel
