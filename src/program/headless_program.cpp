#include "program/headless_program.h"

#include <QCoreApplication>
#include <filesystem>

#include "core/io/no_tray_area.h"
#include "core/io/window.h"
#include "core/quoted.h"
#include "os/stderr_lines.h"
#include "panel/control_table.h"
#include "program/program_parts.h"
#include "program/single_instance.h"
#include "program/stop_signals.h"

namespace tarvel {
namespace {

// A box becomes a line on standard error; nobody is there to hear a beep.
class StderrAlerts : public Alerts {
 public:
  void beep() override {}
  void warning(const std::string& text) override { lines_.notice(text); }

 private:
  StderrNotifier lines_;
};

class NoWindow : public WindowHandle {
 public:
  void set_visible(bool) override {}
  bool is_visible() const override { return false; }
  void show_normal() override {}
  void take_focus() override {}
  double twips_per_pixel() const override { return kTwipsPerPixelAt96Dpi; }
  void show_time_quality() override {}
};

}  // namespace

struct HeadlessProgram::Parts {
  explicit Parts(const ProgramOptions& options) : common(options, Face{alerts, notifier, tray, window}) {}

  StderrAlerts alerts;
  StderrNotifier notifier;
  NoTrayArea tray;
  NoWindow window;
  ProgramParts common;
  bool frame_told = false;
};

HeadlessProgram::HeadlessProgram(const ProgramOptions& options) : parts_(std::make_unique<Parts>(options)) {
  Parts& p = *parts_;
  // Where a window shows every frame, the log says once that the time
  // arrives, with the first frame's time. The display also changes when it
  // goes stale, which is no frame: only a frame gives it a caption. The
  // caption is quoted, since a garbled line can put any byte into it, and a
  // control character must not reach the terminal or the journal raw.
  p.common.panel.controls.Timedis.set_observer([&p] {
    const Label& display = p.common.panel.controls.Timedis;
    if (p.frame_told || display.caption().empty()) return;
    p.frame_told = true;
    p.common.log.line("receives the time from " + p.common.port.describe() + ": " + tarvel::quoted(display.caption()));
  });
}

HeadlessProgram::~HeadlessProgram() { stop(); }

void HeadlessProgram::start() {
  Parts& p = *parts_;
  const std::string& file = p.common.settings_file.file_path();
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    p.notifier.notice("There is no settings file " + tarvel::quoted(file) +
                      ", so Tarvel starts with its default settings.");
  }
  p.common.load();
}

void HeadlessProgram::stop() { parts_->common.unload(); }

ProgramParts& HeadlessProgram::parts() { return parts_->common; }

int run_headless(const ProgramOptions& options) {
  QtCommandLine qt;
  QCoreApplication app(qt.argc, qt.argv);
  QCoreApplication::setApplicationName(QStringLiteral("Tarvel"));
  StopSignals stop_signals;

  SingleInstance instance(settings_path_of(options), SingleInstance::Mode::headless);
  if (const auto status = ends_here(instance)) return *status;

  HeadlessProgram program(options);
  program.start();
  run_event_loop(program.parts());
  program.stop();
  return 0;
}

}  // namespace tarvel
