#pragma once
// The real tarvel program as a test or a benchmark runs it: as a service
// manager or a terminal starts it, never with the right to set the clock
// (scripts/without_sys_time.sh), in folders of its own, with what it writes
// on standard error and output read as it comes.
#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "support/child_process.h"

namespace tarvel::testing {

// tarvel with the arguments given, through scripts/without_sys_time.sh.
std::vector<std::string> tarvel_command(const std::vector<std::string>& arguments);
// tarvel --headless --config <settings>, the same way.
std::vector<std::string> headless_tarvel_command(const std::string& settings);

// Its home and per-user settings folder (`folder`/home) and its runtime
// folder for the one-Tarvel socket (`folder`/runtime, mode 0700), both made
// here, away from the user's own; and no display or session bus of the
// desktop. For spawn() and TarvelProcess.
std::vector<std::string> tarvel_environment(const std::string& folder);

class TarvelProcess {
 public:
  // Starts `argv` (a tarvel_command(), or a program that starts tarvel) with
  // this program's environment changed by `environment` (see spawn()).
  TarvelProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
  // Kills it, if it still runs.
  ~TarvelProcess();
  TarvelProcess(const TarvelProcess&) = delete;
  TarvelProcess& operator=(const TarvelProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Standard error, where everything it says goes.
  ChildLines& errors() { return errors_; }
  ChildLines& output() { return output_; }

  // Waits until standard error holds `text`; false when it did not within
  // `timeout_ms`, or the program ended first.
  bool says(const std::string& text, int timeout_ms = 10000);
  // Waits for its end, taking all it wrote; false when it did not end in time.
  bool ends(int timeout_ms = 10000);
  // Its exit status once it ended by itself; -1 when a signal ended it.
  int status() const;
  bool running();
  // Sends the signal and waits for the end and all it wrote; returns the
  // status as waitpid gives it.
  int stop(int signal_number = SIGTERM);

 private:
  bool reaped(int options);
  void take_the_rest();

  ChildLines errors_;
  ChildLines output_;
  pid_t pid_ = -1;
  int wait_status_ = 0;
  bool ended_ = false;
};

// The real tarvel headless on the settings file given, in `folder`.
class HeadlessTarvel : public TarvelProcess {
 public:
  HeadlessTarvel(const std::string& settings, const std::string& folder)
      : TarvelProcess(headless_tarvel_command(settings), tarvel_environment(folder)) {}
};

}  // namespace tarvel::testing
