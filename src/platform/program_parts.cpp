#include "platform/program_parts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <QCoreApplication>

#include "composition/startup.h"
#include "composition/wiring.h"
#include "panel/lists.h"
#include "panel/tray.h"
#include "platform/binders.h"
#include "platform/stop_signals.h"

namespace tarvel {
namespace {

std::string lowered_error(int error) {
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

// Whether this process may write `path`, with the effective ids, as a write
// would be judged (a read-only mount counts).
std::optional<std::string> refusal(const std::string& path, int mode) {
  if (::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0) return std::nullopt;
  return lowered_error(errno);
}

}  // namespace

std::string settings_path_of(const ProgramOptions& options) {
  return options.settings_path.empty() ? default_settings_path() : options.settings_path;
}

std::optional<std::string> why_settings_are_read_only(const std::string& settings_path) {
  // A save writes a new file beside the old one and a lock file, and renames
  // the new one over the old: the folder must take new files. A folder not
  // made yet is made by the first save, in the nearest folder there is.
  std::filesystem::path folder = std::filesystem::path(settings_path).parent_path();
  std::error_code ec;
  while (!folder.empty() && !std::filesystem::exists(folder, ec) && folder != folder.root_path())
    folder = folder.parent_path();
  if (const auto why = refusal(folder.string(), W_OK | X_OK)) return "the folder " + folder.string() + ": " + *why;
  if (std::filesystem::exists(settings_path, ec)) {
    if (const auto why = refusal(settings_path, W_OK)) return *why;
  }
  return std::nullopt;
}

std::string SettingsKeptInMemory::get_setting(const std::string& section, const std::string& key,
                                              const std::string& default_value) {
  const auto saved = saved_.find({section, key});
  return saved != saved_.end() ? saved->second : file_.get_setting(section, key, default_value);
}

void SettingsKeptInMemory::save_setting(const std::string& section, const std::string& key,
                                        const std::string& value) {
  saved_[{section, key}] = value;
}

ProgramParts::ProgramParts(const ProgramOptions& program_options, Face face)
    : options(program_options),
      settings_file(settings_path_of(options)),
      settings_read_only(why_settings_are_read_only(settings_file.file_path())),
      port([this](int number) { return settings_file.device_for_port(number); }),
      panel(Services{port,
                     settings_read_only ? static_cast<SettingsStore&>(settings_in_memory) : settings_file,
                     clock, face.alerts, face.notifier, face.tray, face.window, log}) {
  fill_lists(panel.controls);
  wire_handlers(panel);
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
    panel.io.alerts.warning("Tarvel may not write its settings file " + settings_file.file_path() + " (" +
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
