#include "composition/startup.h"

#include <string>
#include <vector>

#include "core/failure.h"
#include "core/number_reading.h"
#include "core/step_runner.h"
#include "link/clock_update.h"
#include "core/control_panel.h"
#include "panel/tray.h"
#include "receiver/encoders.h"

namespace tarvel {
namespace {

std::string holds(const std::string& key, const std::string& text) {
  return "Setting " + key + " holds \"" + text + "\"";
}

// A stored integer setting, converted as a whole; the failure names the key
// and what it holds. `text` receives the stored text for later messages.
std::int16_t integer_setting(ControlPanel& panel, const std::string& key, const std::string& default_value,
                             std::string& text) {
  text = panel.io.store.get_setting(key, default_value);
  const auto number = strict_number(text);
  if (!number) throw Failure(holds(key, text) + ", which is not a number");
  const auto value = to_int16(*number);
  if (!value) throw Failure(holds(key, text) + ", which is outside the range -32768 to 32767");
  return *value;
}

// Selects the restored entry, which raises the list's Click. A position
// outside the list is refused and the list keeps its state; -1 leaves it
// without an entry and raises nothing.
void restore_position(DropDownList& list, int position, const std::string& key, const std::string& text,
                      const std::string& entry_kind) {
  const int size = static_cast<int>(list.entries().size());
  if (position != -1 && (position < 0 || position >= size)) {
    throw Failure(holds(key, text) + ", which is not " + entry_kind + " in the list");
  }
  list.set_list_index(position);
}

void restore_list(ControlPanel& panel, DropDownList& list, const std::string& key, const std::string& default_value,
                  const std::string& entry_kind) {
  std::string text;
  const int position = integer_setting(panel, key, default_value, text);
  restore_position(list, position, key, text, entry_kind);
}

std::vector<Step> startup_steps(ControlPanel& panel, std::string& qorcomm_text) {
  Controls& c = panel.controls;
  std::vector<Step> steps = {
      // 1-8: the tray record, field by field, and the icon.
      step([&] { fill_tray_size(panel); }),
      step([&] { fill_tray_window(panel); }),
      step([&] { fill_tray_id(panel); }),
      step([&] { fill_tray_flags(panel); }),
      step([&] { fill_tray_callback(panel); }),
      step([&] { fill_tray_icon(panel); }),
      step([&] { fill_tray_tip(panel); }),
      step([&] { add_tray_icon(panel); }),
      // 9: the saved port number ("Qorcomm" is the port, not its position).
      step([&] { panel.state.CommNum = integer_setting(panel, "Qorcomm", "1", qorcomm_text); }),
      // 10: selecting it runs the port selection, which has its own trap.
      step([&] {
        restore_position(c.CommSel, panel.state.CommNum - 1, "Qorcomm", qorcomm_text, "a serial port");
      }),
      // 11
      step([&] { panel.io.port.clear_input(); }),
      // 12: the time-zone encoder runs on the Click.
      step([&] { restore_list(panel, c.TimeZone, "TZ", "24", "a time zone"); }),
      // 13-14: the offset is encoded even when the text raised no Change.
      step([&] { c.MilliOffset.set_text(panel.io.store.get_setting("MilliOffset", "0")); }),
      step([&] { EncodeOffset(panel); }),
      // 15
      step([&] {
        std::string text;
        const int value = integer_setting(panel, "Enabled", "1", text);
        if (value < 0 || value > 2) throw Failure(holds("Enabled", text) + ", which is not 0 (unticked), 1 (ticked) or 2 (greyed)");
        c.UpdateEnable.set_value(value);
      }),
      // 16-17: the rate is derived even when the text raised no Change.
      step([&] { c.UpdateVal.set_text(panel.io.store.get_setting("UpdatePeriod", "10")); }),
      step([&] { panel.state.UpdateRate = update_rate_of(c.UpdateVal.text()); }),
      // 18-19: likewise the cable delay.
      step([&] { c.CableDelay.set_text(panel.io.store.get_setting("CableFeet", "18")); }),
      step([&] { EncodeCable(panel); }),
      // 20-21: their Clicks save the positions again.
      step([&] { restore_list(panel, c.Version, "RecVersion", "1", "a receiver type"); }),
      step([&] { restore_list(panel, c.TimeMode, "UtcMode", "1", "a time mode"); }),
      // 22: the first clock update comes with the second complete frame.
      step([&] { panel.state.Secctr = 2; }),
  };
  // 23-30: the relay times, minutes first, one step each.
  for (std::size_t i = 0; i < c.RlyMin.size(); ++i) {
    steps.push_back(step([&, i] {
      restore_list(panel, c.RlyMin[i], "Min" + std::to_string(i), "0", "a minute");
    }));
  }
  for (std::size_t i = 0; i < c.RlySec.size(); ++i) {
    steps.push_back(step([&, i] {
      restore_list(panel, c.RlySec[i], "Sec" + std::to_string(i), "0", "a second");
    }));
  }
  return steps;
}

}  // namespace

void Form_Load(ControlPanel& panel) {
  std::string qorcomm_text;
  const std::vector<Step> steps = startup_steps(panel, qorcomm_text);
  run_steps(steps, [&](const Failure& failure) {
    panel.io.alerts.beep();
    panel.io.alerts.warning(failure.description());
  });
}

}  // namespace tarvel
