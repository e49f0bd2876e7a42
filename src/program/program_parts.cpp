#include "program/program_parts.h"

#include <QCoreApplication>

#include "composition/startup.h"
#include "composition/wiring.h"
#include "core/quoted.h"
#include "gui/binders.h"
#include "os/date_conventions.h"
#include "os/file_durability.h"
#include "panel/lists.h"
#include "panel/tray.h"
#include "program/stop_signals.h"

namespace tarvel {
std::string settings_path_of(const ProgramOptions& options) {
  return options.settings_path.empty() ? default_settings_path() : options.settings_path;
}

ProgramParts::ProgramParts(const ProgramOptions& program_options, Face face)
    : options(program_options),
      settings_file(settings_path_of(options)),
      settings_read_only(why_settings_are_read_only(settings_file.file_path())),
      port([this](int number) { return settings_file.device_for_port(number); }),
      panel(Services{port, settings_read_only ? static_cast<SettingsStore&>(settings_in_memory) : settings_file, clock,
                     face.alerts, face.notifier, face.tray, face.window, log}) {
  fill_lists(panel.controls);
  wire_handlers(panel);
  panel.conventions_date_order = date_conventions_order();
  Notifier& notifier = face.notifier;
  set_unhandled_failure_sink([&notifier](const std::string& text) { notifier.notice(text); });
  // A settings file that someone else damaged while Tarvel runs is copied aside; say where.
  settings_file.on_notice = [&notifier](const std::string& text) { notifier.notice(text); };
  // A stale lock file of the port was removed before it opened; say which.
  port.on_notice = [&notifier](const std::string& text) { notifier.notice(text); };
}

ProgramParts::~ProgramParts() {
  unload();
  set_unhandled_failure_sink(nullptr);
}

void ProgramParts::load() {
  if (const auto& notice = settings_file.startup_notice()) panel.io.alerts.warning(*notice);
  if (settings_read_only) {
    panel.io.alerts.warning("Tarvel may not write its settings file " + quoted(settings_file.file_path()) + " (" +
                            *settings_read_only + "). It runs on the settings as they stand and saves no change.");
  }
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
