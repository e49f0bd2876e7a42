#include "link/port_selection.h"

#include <string>

#include "core/control_panel.h"
#include "core/number_reading.h"
#include "core/step_runner.h"
#include "link/handed_on.h"
#include "link/receive_handler.h"

namespace tarvel {

void CommSel_Click(ControlPanel& panel) {
  PanelState& state = panel.state;
  SerialPort& port = panel.io.port;

  // Every failed step beeps, marks the selection failed and shows the
  // failure as the port words it; the selection then goes on.
  const Trap trap = [&](const Failure& failure) {
    panel.io.alerts.beep();
    state.PortError = 1;
    hand_on_link_problem(panel, failure.description());
    panel.io.alerts.warning(failure.description());
  };

  // The first frame from the port chosen follows none before it.
  panel.previous_frame.reset();
  const Step steps[] = {
      step([&] { state.PortError = 0; }),
      // The number comes from the entry's item data, never from its text.
      step([&] {
        const auto& list = panel.controls.CommSel;
        const auto number = to_int16(list.item_data(list.list_index()));
        if (!number) throw Failure("Overflow");
        state.CommNum = *number;
      }),
      step_if([&] { return port.is_open(); }, [&] { port.close(); }),
      step([&] { port.set_port_number(state.CommNum); }),
      step([&] {
        port.open();
        panel.io.log.line("opened " + port.describe());
      }),
      step_if([&] { return state.PortError == 0; },
              [&] {
                write_setting(panel.io.store, Setting::Qorcomm, std::to_string(state.CommNum));
                panel.store_failures.reset();
              }),
  };
  run_steps(steps, trap);
  await_missing_device(panel);

  // A port that works again is worth telling about when it next fails.
  if (state.PortError == 0) {
    hand_on_link_problem(panel, "");
    panel.link_failures.reset();
    panel.link_loss_told = false;
    panel.recoveries_without_input = 0;
  }
}

}  // namespace tarvel
