#include "composition/startup.h"

#include <string>
#include <vector>

#include "core/control_panel.h"
#include "core/step_runner.h"
#include "link/clock_update.h"
#include "panel/tray.h"
#include "receiver/encoders.h"
#include "settings/restore.h"

namespace tarvel {
namespace {

std::vector<Step> startup_steps(ControlPanel& panel, std::string& port_text) {
  Controls& c = panel.controls;
  SettingsStore& store = panel.io.store;
  std::vector<Step> steps = {
      // The tray record, field by field, then the icon.
      step([&] { fill_tray_size(panel); }),
      step([&] { fill_tray_window(panel); }),
      step([&] { fill_tray_id(panel); }),
      step([&] { fill_tray_flags(panel); }),
      step([&] { fill_tray_callback(panel); }),
      step([&] { fill_tray_icon(panel); }),
      step([&] { fill_tray_tip(panel); }),
      step([&] { add_tray_icon(panel); }),
      // The order of the master clock's date, before the port opens: a
      // frame read while a box waits must not learn it over what is set.
      step([&] { panel.date_order = date_order_setting(store); }),
      // The saved port is a number, not a list position; selecting its entry
      // runs the port selection, which has its own trap.
      step([&] {
        const StoredInteger port = integer_setting(store, Setting::Qorcomm);
        port_text = port.text;
        panel.state.CommNum = port.value;
      }),
      step([&] {
        // A stored 0 asks for no entry, which would leave the list empty and
        // no port open without a word. After a number that did not read (no
        // text kept), its box has been shown already.
        const NoEntry no_entry = port_text.empty() ? NoEntry::allowed : NoEntry::refused;
        restore_position(c.CommSel, panel.state.CommNum - 1, Setting::Qorcomm, port_text, "a serial port", no_entry);
      }),
      // What the port received before the program was ready goes.
      step([&] { panel.io.port.clear_input(); }),
      // The time-zone encoder runs on the Click.
      step([&] { restore_list(store, c.TimeZone, Setting::TZ, "a time zone"); }),
      // The offset is encoded even when the restored text raised no Change.
      step([&] { restore_text(store, c.MilliOffset, Setting::MilliOffset); }),
      step([&] { EncodeOffset(panel); }),
      step([&] { restore_check_box(store, c.UpdateEnable, Setting::Enabled); }),
      // Likewise the update rate is derived from the restored period.
      step([&] { restore_text(store, c.UpdateVal, Setting::UpdatePeriod); }),
      step([&] { panel.state.UpdateRate = update_rate_of(c.UpdateVal.text()); }),
      // And the cable delay from the restored length.
      step([&] { restore_text(store, c.CableDelay, Setting::CableFeet); }),
      step([&] { EncodeCable(panel); }),
      // Their Clicks save the positions again.
      step([&] { restore_list(store, c.Version, Setting::RecVersion, "a receiver type"); }),
      step([&] { restore_list(store, c.TimeMode, Setting::UtcMode, "a time mode"); }),
      // The first clock update comes with the second complete frame.
      step([&] { panel.state.Secctr = 2; }),
  };
  // The relay times, minutes first, one step each.
  for (std::size_t i = 0; i < c.RlyMin.size(); ++i) {
    steps.push_back(step([&, i] { restore_list(store, c.RlyMin[i], relay_minute(i), "a minute"); }));
  }
  for (std::size_t i = 0; i < c.RlySec.size(); ++i) {
    steps.push_back(step([&, i] { restore_list(store, c.RlySec[i], relay_second(i), "a second"); }));
  }
  // The timing's own settings, which only the user writes.
  steps.push_back(step([&] { panel.line_delay = line_delay_setting(store); }));
  return steps;
}

}  // namespace

void Form_Load(ControlPanel& panel) {
  std::string port_text;
  const std::vector<Step> steps = startup_steps(panel, port_text);
  run_steps(steps, [&](const Failure& failure) {
    panel.io.alerts.beep();
    panel.io.alerts.warning(failure.description());
  });
}

void warn_of_two_steering_the_clock(ControlPanel& panel) {
  if (panel.controls.UpdateEnable.value() != 1) return;
  const SettingRow& enabled = row_of(Setting::Enabled);
  const auto key = [&](const char* value) {
    return std::string(enabled.key) + "=" + value + " under [" + std::string(enabled.section) + "]";
  };
  const std::string stop_setting =
      panel.without_window ? "Set " + key("0") : std::string("Untick \"Enable Time Update\"");
  if (panel.timing.feeds.empty()) {
    // Not fed by Tarvel, but steered all the same, as the kernel says.
    if (!panel.io.clock.synchronised_by_time_service()) return;
    panel.io.notifier.notice(
        "A time service (chronyd, ntpd or systemd-timesyncd) keeps the PC's clock synchronised, and Tarvel sets it "
        "too: the two take turns. " +
        stop_setting +
        ", or hand the master clock's time to the time service instead (TIME SERVICE in \"man tarvel\").");
    return;
  }
  panel.io.alerts.warning(
      "Tarvel hands the master clock's time to the system's time service (section [TimeService] of its settings "
      "file), and " +
      (panel.without_window ? "sets the clock itself as well (" + key("1") + ")"
                            : std::string("\"Enable Time Update\" is ticked as well")) +
      ": the two would take turns setting the PC's clock, and Tarvel goes on doing both until told otherwise. " +
      stop_setting +
      " to leave the clock to the time service, or remove the section [TimeService] to let Tarvel set the clock "
      "itself.");
}

}  // namespace tarvel
