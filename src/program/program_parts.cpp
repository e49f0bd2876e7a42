#include "program/program_parts.h"

#include <QCoreApplication>
#include <filesystem>

#include "composition/startup.h"
#include "composition/wiring.h"
#include "core/quoted.h"
#include "gui/binders.h"
#include "os/date_conventions.h"
#include "os/file_durability.h"
#include "panel/lists.h"
#include "panel/tray.h"
#include "program/instance_lock.h"
#include "program/stop_signals.h"

namespace tarvel {
std::string settings_path_of(const ProgramOptions& options) {
  return options.settings_path.empty() ? default_settings_path() : options.settings_path;
}

ProgramOptions with_settings_resolved(const ProgramOptions& options) {
  ProgramOptions resolved = options;
  resolved.settings_path = resolved_settings_path(settings_path_of(options));
  return resolved;
}

ProgramParts::ProgramParts(const ProgramOptions& program_options, Face face)
    : options(program_options),
      settings_file(settings_path_of(options)),
      settings_read_only(why_settings_are_read_only(settings_file.file_path())),
      port([this](int number) { return settings_file.device_for_port(number); }),
      panel(Services{port,
                     settings_read_only || settings_file.refuses_writes()
                         ? static_cast<SettingsStore&>(settings_in_memory)
                         : settings_file,
                     clock, face.alerts, face.notifier, face.tray, face.window, log}) {
  fill_lists(panel.controls);
  wire_handlers(panel);
  panel.conventions_date_order = date_conventions_order();
  Notifier& notifier = face.notifier;
  set_unhandled_failure_sink([&notifier](const std::string& text) { notifier.notice(text); });
  // A settings file that someone else damaged while Tarvel runs is copied aside; say where.
  settings_file.on_notice = [&notifier](const std::string& text) { notifier.notice(text); };
  // A stale lock file of the port was removed before it opened; say which.
  // Bytes dropped on a flooded line: told, and counted for the time quality.
  port.on_notice = [&notifier](const std::string& text) { notifier.notice(text); };
  port.on_bytes_dropped = [this](std::uint64_t dropped) { panel.timing.bytes_dropped = dropped; };
  port.set_lock_folder(settings_file.lock_folder());
}

ProgramParts::~ProgramParts() {
  unload();
  set_unhandled_failure_sink(nullptr);
}

void ProgramParts::tell_about_settings_file() {
  Alerts& alerts = panel.io.alerts;
  const std::string& file = settings_file.file_path();
  if (const auto& notice = settings_file.startup_notice()) {
    alerts.warning(*notice);
    // It said that nothing is saved, and why.
    if (settings_file.refuses_writes()) return;
  }
  std::error_code ec;
  const bool missing = !std::filesystem::exists(file, ec) && !ec;
  if (settings_read_only) {
    alerts.warning(missing ? "There is no settings file " + tarvel::quoted(file) + ", and Tarvel may not make it (" +
                                 *settings_read_only + "). It runs on its default settings and saves no change."
                           : "Tarvel may not write its settings file " + tarvel::quoted(file) + " (" +
                                 *settings_read_only + "). It runs on the settings as they stand and saves no change.");
    return;
  }
  // A first start with a window makes the per-user file unasked; a file
  // that was named, or a service's, is worth a word.
  if (missing && (options.headless || !options.settings_path.empty())) {
    panel.io.notifier.notice("There is no settings file " + tarvel::quoted(file) +
                             " yet: Tarvel starts with its default settings and makes that file to save them.");
  }
}

void ProgramParts::load() {
  tell_about_settings_file();
  Form_Load(panel);
  timing = std::make_unique<TimingRunner>(panel);
  loaded_ = true;
}

void ProgramParts::unload() {
  if (!loaded_) return;
  loaded_ = false;
  Form_Unload(panel);
}

void run_event_loop(ProgramParts& parts) {
  if (!StopSignals::requested()) QCoreApplication::exec();
  if (StopSignals::requested())
    parts.log.line(std::string("ending on ") + StopSignals::name_of(StopSignals::signal_number()));
}

}  // namespace tarvel
