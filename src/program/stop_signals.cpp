#include "program/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace tarvel {
namespace {

// SIGHUP comes when the terminal Tarvel was started from closes.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int pipe_ends[2] = {-1, -1};
volatile std::sig_atomic_t last_signal = 0;
struct sigaction before[std::size(kSignals)];
struct sigaction pipe_before;

extern "C" void on_stop_signal(int signal_number) {
  const int saved = errno;
  last_signal = signal_number;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  // A full pipe means the loop has enough to read already.
  [[maybe_unused]] const ssize_t written = ::write(pipe_ends[1], &byte, 1);
  errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
  if (pipe_ends[0] >= 0) throw std::logic_error("StopSignals is made twice");
  if (::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("no pipe for the stop signals");
  last_signal = 0;
  notifier_ = std::make_unique<QSocketNotifier>(pipe_ends[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { drain(); });
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a call that blocks (an open that waits for the other
  // end of a pipe, say) returns with EINTR, so that the stop is acted on
  // rather than waiting with it; the loop then sees the pipe.
  action.sa_flags = 0;
  for (std::size_t k = 0; k < std::size(kSignals); ++k) ::sigaction(kSignals[k], &action, &before[k]);
  // A closed standard error (tarvel ... 2>&1 | head) is one more place with
  // nowhere to tell: the write fails with EPIPE, and Tarvel goes on.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &pipe_before);
}

StopSignals::~StopSignals() {
  for (std::size_t k = 0; k < std::size(kSignals); ++k) ::sigaction(kSignals[k], &before[k], nullptr);
  ::sigaction(SIGPIPE, &pipe_before, nullptr);
  notifier_.reset();
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  pipe_ends[0] = pipe_ends[1] = -1;
}

bool StopSignals::requested() { return last_signal != 0; }

int StopSignals::signal_number() { return last_signal; }

const char* StopSignals::name_of(int signal_number) {
  switch (signal_number) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

void StopSignals::drain() {
  unsigned char bytes[16];
  ssize_t n = 0;
  bool came = false;
  while ((n = ::read(pipe_ends[0], bytes, sizeof bytes)) > 0) came = true;
  // Every loop ends, a box's as well as the main one (quit() would end only
  // a running main loop, and in Qt 6 ask the windows first).
  if (came) QCoreApplication::exit(0);
}

}  // namespace tarvel
