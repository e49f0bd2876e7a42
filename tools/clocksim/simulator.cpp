#include "clocksim/simulator.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tarvel::clocksim {

namespace {

volatile sig_atomic_t g_stop = 0;
sigset_t g_wait_mask;  // the mask while waiting: stop signals let through

void on_stop_signal(int) { g_stop = 1; }

// Characters a second on a 9600 baud 8N1 line (10 bits each).
constexpr double kLineCharsPerSecond = 960.0;
// Held bytes that are still no message this long after the last input are
// reported as unknown.
constexpr double kQuietAfter = 0.2;
// After the last piece: how long to wait for the other side to take it. A
// pseudo-terminal hands written bytes on a moment later, so the count of
// bytes not yet taken is only trusted after the shortest wait.
constexpr double kLingerAtMost = 2.0;
constexpr double kLingerAtLeast = 0.1;
// What the simulator holds for a line that takes nothing; more is dropped.
constexpr std::size_t kMostHeld = 4096;

double seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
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

Simulator::Simulator(LineDevice& line, PieceSource& source, const Options& options)
    : line_(line), source_(source), options_(options) {}

void Simulator::print(const std::vector<std::string>& lines) {
  for (const auto& l : lines) std::printf("%s\n", l.c_str());
  if (!lines.empty()) std::fflush(stdout);
}

// Reads all that is waiting. False when the line is gone.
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
    if (!dropping_told_)
      std::fprintf(stderr, "tarvel-clocksim: nobody reads the line; frames are dropped\n");
    dropping_told_ = true;
    return;
  }
  out_ += piece;
  write_pending();
}

int Simulator::run() {
  // Live frames at the default rate go out on each second of the PC's clock;
  // everything else is paced by the monotonic clock.
  const bool on_the_second = source_.live() && !options_.rate_given;
  bool holding = options_.hold;
  bool done = options_.count && *options_.count == 0;
  double next_due = seconds(CLOCK_MONOTONIC);
  double next_second = std::floor(seconds(CLOCK_REALTIME)) + 1.0;
  double last_input = 0.0;
  double linger_from = next_due;
  double linger_until = next_due + kLingerAtMost;

  auto finish = [&] {
    done = true;
    linger_from = seconds(CLOCK_MONOTONIC) + kLingerAtLeast;
    linger_until = linger_from + kLingerAtMost;
  };

  while (!g_stop) {
    const double now = seconds(CLOCK_MONOTONIC);
    const double now_real = seconds(CLOCK_REALTIME);
    double wait = 1.0;
    if (!holding && !done) {
      if (on_the_second) {
        // Someone set the PC's clock back (or far ahead): aim at its next second.
        if (next_second - now_real > 1.0 || now_real - next_second > 1.0)
          next_second = std::floor(now_real) + 1.0;
        wait = std::min(wait, next_second - now_real);
      } else {
        wait = std::min(wait, next_due - now);
      }
    }
    if (decoder_.holding()) wait = std::min(wait, last_input + kQuietAfter - now);
    if (done && !options_.keep_open) {
      const bool taken = now >= linger_from && out_.empty() && line_.bytes_not_taken() == 0;
      if (taken || now >= linger_until) break;
      wait = std::min(wait, 0.02);
    }

    pollfd fds[2] = {{line_.fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (!out_.empty()) fds[0].events |= POLLOUT;
    const nfds_t count = holding ? 2 : 1;
    const timespec timeout = to_timespec(wait);
    const int ready = ppoll(fds, count, &timeout, &g_wait_mask);
    if (ready < 0 && errno != EINTR) {
      std::fprintf(stderr, "tarvel-clocksim: waiting failed: %s\n", std::strerror(errno));
      return 1;
    }
    if (ready > 0) {
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        last_input = seconds(CLOCK_MONOTONIC);
        if (!read_line() || (fds[0].revents & (POLLHUP | POLLERR) && !(fds[0].revents & POLLIN))) {
          print(decoder_.idle());
          std::fprintf(stderr, "tarvel-clocksim: the line %s went away (%s)\n",
                       line_.peer_path().c_str(), std::strerror(errno));
          return 1;
        }
      }
      if (fds[0].revents & POLLOUT) write_pending();
      if (holding && fds[1].revents) {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        // A line or the end of standard input lets the sending begin.
        if (n <= 0 || std::memchr(buf, '\n', static_cast<std::size_t>(n)) != nullptr) {
          holding = false;
          next_due = seconds(CLOCK_MONOTONIC);
          next_second = std::floor(seconds(CLOCK_REALTIME)) + 1.0;
        }
      }
    }

    const double after = seconds(CLOCK_MONOTONIC);
    if (decoder_.holding() && after >= last_input + kQuietAfter) print(decoder_.idle());
    if (holding || done) continue;

    if (!rest_.empty()) {
      // --bytewise: the next character of the current piece.
      if (after < next_due) continue;
      send_piece(rest_.substr(0, 1));
      rest_.erase(0, 1);
      next_due = std::max(next_due + 1.0 / kLineCharsPerSecond, after - 0.05);
      if (rest_.empty() && options_.count && sent_ >= *options_.count) finish();
      continue;
    }

    std::optional<std::string> piece;
    if (on_the_second) {
      const double real = seconds(CLOCK_REALTIME);
      if (real < next_second) continue;
      piece = source_.next(static_cast<std::time_t>(std::floor(real)));
      next_second = std::floor(real) + 1.0;
    } else {
      if (after < next_due) continue;
      piece = source_.next(static_cast<std::time_t>(std::floor(seconds(CLOCK_REALTIME))));
      if (piece) {
        const std::size_t now_sent = options_.bytewise ? 1 : piece->size();
        const double step = options_.rate > 0 ? 1.0 / options_.rate
                                              : static_cast<double>(now_sent) / kLineCharsPerSecond;
        // A late wake-up is caught up on, but never by more than a moment's burst.
        next_due = std::max(next_due + step, after - 0.05);
      }
    }
    if (piece) {
      if (options_.bytewise) {
        rest_ = piece->substr(1);
        piece->resize(1);
      }
      send_piece(*piece);
      ++sent_;
    }
    if (!piece || (rest_.empty() && options_.count && sent_ >= *options_.count)) finish();
  }
  print(decoder_.idle());
  return 0;
}

}  // namespace tarvel::clocksim
