#include "clocksim/simulator.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace tarvel::clocksim {

namespace {

volatile sig_atomic_t g_stop = 0;
sigset_t g_wait_mask;  // the mask while waiting: stop signals let through

void on_stop_signal(int) { g_stop = 1; }

// Held bytes that are still no message this long after the last input are
// reported as unknown.
constexpr double kQuietAfter = 0.2;
// After the last piece: how long to wait for the other side to take it. A
// pseudo-terminal hands written bytes on a moment later, so the count of
// bytes not yet taken is only trusted after the shortest wait.
constexpr double kLingerAtMost = 2.0;
constexpr double kLingerAtLeast = 0.1;
// How often to look whether someone opened the pseudo-terminal.
constexpr double kLookForPeerEvery = 0.1;
// A late wake-up is caught up on, but never by more than this burst.
constexpr double kMostBehind = 0.05;
// What the simulator holds for a line that takes nothing; more is dropped.
constexpr std::size_t kMostHeld = 4096;
// ppoll() may end up to 0.1 % of its timeout late (1 ms in a second): live
// characters due sooner than this are waited for with clock_nanosleep().
constexpr Nanos kFinalApproach = 2'000'000;

double seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

Nanos pc_now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<Nanos>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec;
}

// Sleeps until the PC's clock reads `due`. The sleep is on the monotonic
// clock, its deadline converted from the PC's clock just before: both run at
// the same rate (the time service slews both), so over the few milliseconds
// of the sleep the conversion is off by no more than the two readings take,
// while an absolute sleep on CLOCK_REALTIME would last an hour if the PC's
// clock were stepped back an hour meanwhile.
void sleep_until_on_pc_clock(Nanos due) {
  const Nanos left = due - pc_now();
  if (left <= 0) return;
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const Nanos at = static_cast<Nanos>(deadline.tv_nsec) + left;
  deadline.tv_sec += static_cast<time_t>(at / kNanosPerSecond);
  deadline.tv_nsec = static_cast<long>(at % kNanosPerSecond);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

timespec to_timespec(double s) {
  s = std::max(0.0, s);
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(s);
  ts.tv_nsec = static_cast<long>((s - static_cast<double>(ts.tv_sec)) * 1e9);
  if (ts.tv_nsec >= 1000000000L) ts.tv_nsec = 999999999L;
  return ts;
}

}  // namespace

void block_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigprocmask(SIG_BLOCK, &stop, &g_wait_mask);
  sigdelset(&g_wait_mask, SIGINT);
  sigdelset(&g_wait_mask, SIGTERM);
}

void Simulator::print(const std::vector<std::string>& lines) {
  for (const auto& l : lines) std::printf("%s\n", l.c_str());
  if (!lines.empty()) std::fflush(stdout);
}

// Reads all that is waiting. False when the device is gone; the other end of
// the pseudo-terminal closing is no failure (Tarvel may open it again).
bool Simulator::read_line() {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(line_.fd(), buf, sizeof buf);
    if (n > 0) {
      print(decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n))));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (line_.is_pty() && (n == 0 || errno == EIO)) return true;
    if (n == 0) errno = ENXIO;
    return false;
  }
}

void Simulator::write_pending() {
  while (!out_.empty()) {
    const ssize_t n = ::write(line_.fd(), out_.data(), out_.size());
    if (n > 0) {
      out_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return;  // the line takes no more now (EAGAIN), or failed: poll tells
  }
}

void Simulator::send_piece(const std::string& piece) {
  if (out_.size() + piece.size() > kMostHeld) {
    if (!dropping_told_) std::fprintf(stderr, "tarvel-clocksim: nobody reads the line; frames are dropped\n");
    dropping_told_ = true;
    return;
  }
  out_ += piece;
  write_pending();
}

Simulator::Simulator(LineDevice& line, PieceSource& source, const Options& options)
    : line_(line),
      source_(source),
      options_(options),
      holding_(options.hold),
      done_(options.count && *options.count == 0) {
  if (source.live() && !options.rate_given) {
    pacer_.emplace(source, options.mark, options.offset);
    // Timers of this process end as close to their deadline as the kernel
    // can: the default slack of 50 microseconds would show in the pacing.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  }
  restart_schedule();
}

void Simulator::restart_schedule() {
  next_due_ = seconds(CLOCK_MONOTONIC);
  if (pacer_) pacer_->restart(pc_now());
}

void Simulator::finish() {
  done_ = true;
  linger_from_ = seconds(CLOCK_MONOTONIC) + kLingerAtLeast;
  linger_until_ = linger_from_ + kLingerAtMost;
}

double Simulator::time_to_wait() {
  const double now = seconds(CLOCK_MONOTONIC);
  // While nobody holds the pseudo-terminal open, look for someone now and then.
  double wait = listening_ ? 1.0 : kLookForPeerEvery;
  if (listening_ && !holding_ && !done_) {
    if (pacer_) {
      const Nanos now_real = pc_now();
      const Nanos until = pacer_->next_due(now_real) - now_real - kFinalApproach;
      wait = std::min(wait, static_cast<double>(until) / static_cast<double>(kNanosPerSecond));
    } else {
      wait = std::min(wait, next_due_ - now);
    }
  }
  if (decoder_.holding()) wait = std::min(wait, last_input_ + kQuietAfter - now);
  if (done_ && !options_.keep_open) wait = std::min(wait, 0.02);
  return wait;
}

bool Simulator::all_taken() const {
  if (!done_ || options_.keep_open) return false;
  const double now = seconds(CLOCK_MONOTONIC);
  if (now >= linger_until_) return true;
  return now >= linger_from_ && (!listening_ || (out_.empty() && line_.bytes_not_taken() == 0));
}

bool Simulator::wait_and_take(double wait) {
  // A pseudo-terminal nobody holds open reports a hang-up at once: it is left
  // out of the wait until someone opens it.
  pollfd fds[2] = {{listening_ ? line_.fd() : -1, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  if (!out_.empty()) fds[0].events |= POLLOUT;
  const nfds_t count = holding_ ? 2 : 1;
  const timespec timeout = to_timespec(wait);
  const int ready = ppoll(fds, count, &timeout, &g_wait_mask);
  if (ready < 0 && errno != EINTR) throw std::runtime_error(std::string("waiting failed: ") + std::strerror(errno));
  if (ready <= 0) return true;

  const short line_events = fds[0].revents;
  if (line_events & (POLLIN | POLLHUP | POLLERR)) {
    last_input_ = seconds(CLOCK_MONOTONIC);
    const bool hung_up = (line_events & (POLLHUP | POLLERR)) && !(line_events & POLLIN);
    if (!read_line() || (hung_up && !line_.is_pty())) return false;
  }
  if (line_events & POLLOUT) write_pending();
  if (holding_ && fds[1].revents) {
    char buf[256];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    // A line or the end of standard input lets the sending begin.
    if (n <= 0 || std::memchr(buf, '\n', static_cast<std::size_t>(n)) != nullptr) {
      holding_ = false;
      restart_schedule();
    }
  }
  return true;
}

std::optional<Nanos> Simulator::character_due_soon() {
  if (!pacer_ || !listening_ || holding_ || done_) return std::nullopt;
  const Nanos now = pc_now();
  const Nanos due = pacer_->next_due(now);
  if (due - now > kFinalApproach) return std::nullopt;
  return due;
}

void Simulator::look_for_peer() {
  const bool was = listening_;
  listening_ = line_.peer_listening();
  if (listening_ == was) return;
  if (!listening_) {
    // As on a closed port, what was not yet sent is lost.
    out_.clear();
    rest_.clear();
  }
  // Sending starts afresh (at the next second for live frames).
  restart_schedule();
}

void Simulator::send_live_when_due() {
  const FramePacer::Due due = pacer_->take(pc_now());
  if (due.characters.empty()) return;
  send_piece(due.characters);
  if (!due.ends_frame) return;
  ++sent_;
  if (options_.count && sent_ >= *options_.count) finish();
}

void Simulator::send_when_due() {
  if (!listening_) return;
  if (pacer_) {
    send_live_when_due();
    return;
  }
  const double now = seconds(CLOCK_MONOTONIC);
  if (!rest_.empty()) {
    // --bytewise: the next character of the current piece.
    if (now < next_due_) return;
    send_piece(rest_.substr(0, 1));
    rest_.erase(0, 1);
    next_due_ = std::max(next_due_ + 1.0 / kLineCharsPerSecond, now - kMostBehind);
    if (rest_.empty() && options_.count && sent_ >= *options_.count) finish();
    return;
  }

  if (now < next_due_) return;
  std::optional<std::string> piece = source_.next(static_cast<std::time_t>(std::floor(seconds(CLOCK_REALTIME))));
  if (piece) {
    const std::size_t sent_now = options_.bytewise ? 1 : piece->size();
    const double step = options_.rate > 0 ? 1.0 / options_.rate : static_cast<double>(sent_now) / kLineCharsPerSecond;
    next_due_ = std::max(next_due_ + step, now - kMostBehind);
  }
  if (!piece) {
    finish();
    return;
  }
  if (options_.bytewise) {
    rest_ = piece->substr(1);
    piece->resize(1);
  }
  send_piece(*piece);
  ++sent_;
  if (rest_.empty() && options_.count && sent_ >= *options_.count) finish();
}

int Simulator::run() {
  while (!g_stop && !all_taken()) {
    look_for_peer();
    if (const auto due = character_due_soon()) {
      sleep_until_on_pc_clock(*due);
    } else if (!wait_and_take(time_to_wait())) {
      print(decoder_.idle());
      std::fprintf(stderr, "tarvel-clocksim: the line %s went away (%s)\n", line_.peer_path().c_str(),
                   std::strerror(errno));
      return 1;
    }
    if (decoder_.holding() && seconds(CLOCK_MONOTONIC) >= last_input_ + kQuietAfter) print(decoder_.idle());
    if (!holding_ && !done_) send_when_due();
  }
  print(decoder_.idle());
  return 0;
}

}  // namespace tarvel::clocksim
