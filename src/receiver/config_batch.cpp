/*
 * Handles SEND in three phases that stop at the first failure: build the whole batch, send every
 * body through SendCommand, then save the three settings. send_all checks that the port is open
 * before writing anything. When a write throws, it reports how far the batch got and returns
 * false.
 */
#include "receiver/config_batch.h"

#include <string>
#include <vector>

#include "core/control_panel.h"
#include "core/failure.h"
#include "core/port_texts.h"
#include "core/save_setting.h"
#include "receiver/batch_builder.h"
#include "receiver/command_frame.h"

namespace tarvel {
namespace {

// Sends the bodies in order and stops at the first write that fails. True
// when every body went out.
bool send_all(ControlPanel& panel, const std::vector<ByteString>& bodies) {
  SerialPort& port = panel.io.port;
  if (!port.is_open()) {
    panel.io.alerts.warning("The settings were not sent to the GPS receiver: " + port_not_open_text(port, "SEND") +
                            kNothingSent);
    return false;
  }
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    try {
      SendCommand(panel, bodies[i]);
    } catch (const Failure& failure) {
      const std::string why = port_failure_text(port, failure);
      const std::string total = std::to_string(bodies.size());
      // The index of the failing body is also the number of bodies already sent. For example, a
      // failure at i = 2 of 11 bodies reads "stopped at command 3 of 11" and "Commands 1 to 2 of
      // 11 went out".
      const std::string what_went_out = i == 0 ? "No command went out."
                                               : "Commands 1 to " + std::to_string(i) + " of " + total +
                                                     " went out, so the receiver may hold part of the new settings.";
      panel.io.alerts.warning("Sending the settings to the GPS receiver stopped at command " + std::to_string(i + 1) +
                              " of " + total + ": " + why + ".\n\n" + what_went_out +
                              " No setting was saved; press SEND again once the port works.");
      return false;
    }
  }
  return true;
}

}  // namespace

void SendButton_Click(ControlPanel& panel) {
  ConfigBatch batch;
  try {
    batch = build_config_batch(panel);
  } catch (const Failure& refused) {
    panel.io.alerts.warning(refused.description());
    return;
  }
  // The built list is copied into the panel state before sending, so it is kept even when the send
  // fails.
  panel.state.CmdList = batch.cmd_list;

  // A false return has already warned the user, so nothing is saved.
  if (!send_all(panel, batch.bodies())) return;

  const Controls& controls = panel.controls;
  // The time zone is saved as its list index, not as its text.
  save_setting_reported(panel, Setting::TZ, std::to_string(controls.TimeZone.list_index()));
  save_setting_reported(panel, Setting::MilliOffset, controls.MilliOffset.text());
  save_setting_reported(panel, Setting::CableFeet, controls.CableDelay.text());
}

}  // namespace tarvel
