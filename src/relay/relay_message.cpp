/*
 * Builds the 17-byte relay message and sends it in a single write. The message is eight bytes of
 * minute and second pairs, a zero byte, then the eight characters of "$VR-306K". SendTimes_Click
 * checks all eight selections first, then the port. It saves the eight settings only after the
 * write succeeds.
 */
#include "relay/relay_message.h"

#include <string>

#include "core/control_panel.h"
#include "core/failure.h"
#include "core/port_texts.h"
#include "core/save_setting.h"

namespace tarvel {
// List indices go out directly as byte values. For example, minute index 5 and second index 30
// give the bytes 5, 30.
ByteString relay_message(const std::array<int, 4>& minutes, const std::array<int, 4>& seconds) {
  ByteString message;
  for (std::size_t i = 0; i < 4; ++i) {
    message.push_back(byte_char(minutes[i]));
    message.push_back(byte_char(seconds[i]));
  }
  message.push_back(byte_char(0));
  message += "$VR-306K";
  return message;
}

void SendTimes_Click(ControlPanel& panel) {
  const Controls& controls = panel.controls;
  std::array<int, 4> minutes{}, seconds{};
  for (std::size_t i = 0; i < 4; ++i) {
    minutes[i] = controls.RlyMin[i].list_index();
    seconds[i] = controls.RlySec[i].list_index();
    // The selections are checked before the port, so the message names the first closure without a
    // choice, checking its minute before its second.
    if (minutes[i] < 0 || seconds[i] < 0) {
      panel.io.alerts.warning("The relay closure times were not sent: closure " + std::to_string(i + 1) + " has no " +
                              (minutes[i] < 0 ? "minute" : "second") +
                              " selected. Choose one from its list, then press SEND TIMES again." + kNothingSent);
      return;
    }
  }

  SerialPort& port = panel.io.port;
  if (!port.is_open()) {
    panel.io.alerts.warning("The relay closure times were not sent: " + port_not_open_text(port, "SEND TIMES") +
                            kNothingSent);
    return;
  }
  try {
    port.output(relay_message(minutes, seconds));
  } catch (const Failure& failure) {
    panel.io.alerts.warning("The relay closure times were not sent: " + port_failure_text(port, failure) + "." +
                            kNothingSent);
    return;
  }

  // All four minutes are saved first, then all four seconds.
  for (std::size_t i = 0; i < 4; ++i) save_setting_reported(panel, relay_minute(i), std::to_string(minutes[i]));
  for (std::size_t i = 0; i < 4; ++i) save_setting_reported(panel, relay_second(i), std::to_string(seconds[i]));
}

}  // namespace tarvel
