#pragma once
// SIGTERM, SIGINT and SIGHUP (the terminal closed) end Tarvel the way
// closing its window does: the event loops end (a box's too), the unload
// runs (the tray icon goes), one Tarvel's socket and lock go, and the
// program ends with status 0. The signal handler only writes the signal's
// number into a pipe; the event loop reads it there and does the rest, since
// almost nothing is safe to do inside a handler. A call blocked when the
// signal comes returns (EINTR) instead of going on. SIGPIPE is ignored: a
// write to a closed pipe fails instead of ending Tarvel. Every other signal
// keeps its default.
#include <QSocketNotifier>
#include <memory>

namespace tarvel {

class StopSignals {
 public:
  // Needs the application object. Only one at a time; the old dispositions
  // come back when it goes.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Whether a stop signal came, even before the event loop could see it (a
  // signal during the startup, while no loop runs or a box's loop ended).
  static bool requested();
  // The signal that asked, 0 before one came.
  static int signal_number();

  // "SIGTERM", "SIGINT", "SIGHUP".
  static const char* name_of(int signal_number);

 private:
  void drain();
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tarvel
