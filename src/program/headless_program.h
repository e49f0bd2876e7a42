#pragma once
// Tarvel without window, tray or message boxes, for a service or a machine
// without a display: the parts both modes share (program_parts.h), with
// standard error as their face. The same settings, startup, receiving and
// clock updates; each box the window would show, and each notice, is one
// line "tarvel: <text>" on standard error; the beep is silent; the startup's
// tray steps find no notification area. Needs only a QCoreApplication, so it
// runs with no display at all.
#include <memory>
#include <string>

#include "program/command_line.h"

namespace tarvel {

class ProgramParts;

class HeadlessProgram {
 public:
  explicit HeadlessProgram(const ProgramOptions& options);
  ~HeadlessProgram();
  HeadlessProgram(const HeadlessProgram&) = delete;
  HeadlessProgram& operator=(const HeadlessProgram&) = delete;

  // The load, as with the window; the first complete frame is logged.
  void start();
  // The unload. Nothing is saved.
  void stop();

  ProgramParts& parts();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// What a start without a window says when "Start at login" is ticked.
std::string start_at_login_does_not_apply();

// The whole run without a window: the core application, one Tarvel per
// settings file, the stop signals, the event loop. Returns the exit status.
int run_headless(const ProgramOptions& options);

}  // namespace tarvel
