/*
 * Writes one setting and turns a store failure into a warning instead of an exception. A write
 * that succeeds re-arms that warning.
 */
#include "core/save_setting.h"

#include "core/control_panel.h"
#include "core/failure.h"

namespace tarvel {

void save_setting_reported(ControlPanel& panel, Setting setting, const std::string& value) {
  try {
    write_setting(panel.io.store, setting, value);
    panel.store_failures.reset();
  } catch (const Failure& failure) {
    // The warning is shown only when the failure tracker reports this as the first write failure
    // since the last reset.
    if (panel.store_failures.first("write", panel.io.clock.monotonic_now())) {
      panel.io.alerts.warning("Tarvel could not save its settings, so changes will be lost when it closes.\n\n" +
                              failure.description());
    }
  }
}

}  // namespace tarvel
