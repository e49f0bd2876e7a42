/*
 * A reader thread polls the device and a stop eventfd, stamps each read, and keeps the bytes and
 * stamps in a bounded ring under the mutex. A second eventfd, watched by a QSocketNotifier, tells
 * the event thread to pull the bytes with take. Wake-ups are paced by a token allowance and by a
 * 50 ms wait for a line's end, and woken_ keeps at most one wake-up pending. stop joins the thread
 * before the device is closed and the ring freed, and the destructor calls stop.
 */
#include "devices/device_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "os/error_text.h"

namespace tarvel {
namespace {

// Bytes that came without a line's end wait this long at most for one.
constexpr Nanoseconds kLongestWait = 50'000'000;

// Both clocks are read back to back, so the two stamps describe nearly the same moment.
ArrivalTime now() {
  timespec realtime{}, monotonic{};
  clock_gettime(CLOCK_REALTIME, &realtime);
  clock_gettime(CLOCK_MONOTONIC, &monotonic);
  return {to_nanoseconds(realtime), to_nanoseconds(monotonic)};
}

Nanoseconds monotonic_now() {
  timespec monotonic{};
  clock_gettime(CLOCK_MONOTONIC, &monotonic);
  return to_nanoseconds(monotonic);
}

// An eventfd write adds 1 to its counter; the write is retried only on EINTR.
void signal_event(int event) {
  const std::uint64_t one = 1;
  while (::write(event, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// Reading an eventfd resets its counter to zero, so the notifier fires again only after the next
// signal.
void drain_event(int event) {
  std::uint64_t count = 0;
  while (::read(event, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

// Either a carriage return or a newline counts as a line's end.
bool holds_line_end(const char* data, std::size_t size) {
  return std::memchr(data, '\r', size) != nullptr || std::memchr(data, '\n', size) != nullptr;
}

// The wake-ups of the event thread that a busy line may have: one more
// every 1/kWakeUpsPerSecond s, at most kWakeUpsPerSecond at once.
class WakeUpAllowance {
 public:
  explicit WakeUpAllowance(Nanoseconds start) : at_(start) {}

  // When the next wake-up may be, from `now` on.
  Nanoseconds next(Nanoseconds now) {
    refill(now);
    // This is how long the wait is until a whole token has built up: with 0.25 left, the next
    // wake-up is at now + 0.75 × 100 ms, or now + 75 ms.
    return left_ >= 1 ? now : now + static_cast<Nanoseconds>((1 - left_) * kEach);
  }
  void use(Nanoseconds now) {
    refill(now);
    // The count is clamped at zero, so a forced use never leaves a debt.
    left_ = std::max(0.0, left_ - 1);
  }

 private:
  static constexpr double kMost = DeviceReader::kWakeUpsPerSecond;
  static constexpr double kEach = 1e9 / kMost;
  void refill(Nanoseconds now) {
    // Tokens are added for the time since the last call: 250 ms adds 2.5 tokens, capped at 10.
    left_ = std::min(kMost, left_ + static_cast<double>(now - at_) / kEach);
    at_ = now;
  }
  // The allowance starts full, so the first ten wake-ups on a busy line happen at once.
  double left_ = kMost;
  Nanoseconds at_;
};

}  // namespace

// The ring is sized to the full backlog up front, and keep and take index it modulo kBacklogBytes.
DeviceReader::DeviceReader(int descriptor, std::function<void()> on_ready)
    : descriptor_(descriptor), on_ready_(std::move(on_ready)), ring_(kBacklogBytes) {
  wake_event_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  stop_event_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  notifier_ = std::make_unique<QSocketNotifier>(wake_event_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    drain_event(wake_event_);
    {
      std::lock_guard lock(mutex_);
      // woken_ is cleared before on_ready runs, so bytes kept while on_ready runs make the reader
      // owe a fresh wake-up.
      woken_ = false;
    }
    // A notification already queued when stop ran does nothing.
    if (!stopped_) on_ready_();
  });
  thread_ = std::thread([this] { run(); });
}

DeviceReader::~DeviceReader() {
  // The thread is joined first, before the notifier and eventfds it uses are released.
  stop();
  notifier_.reset();
  ::close(wake_event_);
  ::close(stop_event_);
}

void DeviceReader::stop() {
  // A second call to stop does nothing.
  if (stopped_) return;
  stopped_ = true;
  signal_event(stop_event_);
  // The join comes before the descriptor is closed, so the thread never polls a closed descriptor.
  thread_.join();
  notifier_->setEnabled(false);
  ::close(descriptor_);
  std::lock_guard lock(mutex_);
  head_ = tail_;
  stamps_.clear();
  // head_ equals tail_ from here on, so take returns 0 without touching the freed ring.
  std::vector<char>().swap(ring_);
}

std::size_t DeviceReader::take(std::string& bytes, std::deque<Arrival>& arrivals, std::size_t most) {
  std::lock_guard lock(mutex_);
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(most, tail_ - head_));
  if (n == 0) return 0;
  const std::size_t base = bytes.size();
  const std::size_t start = static_cast<std::size_t>(head_ % kBacklogBytes);
  // A span that wraps is copied in two parts. For example, start 65530 with n 10 copies 6 bytes
  // from the ring's end and 4 from its start.
  const std::size_t first = std::min(n, kBacklogBytes - start);
  bytes.append(ring_.data() + start, first);
  bytes.append(ring_.data(), n - first);
  const std::uint64_t end = head_ + n;
  while (!stamps_.empty() && stamps_.front().end <= end) {
    // A stamp's ring position becomes an index into `bytes`: base + (stamp.end - head_).
    arrivals.push_back({base + static_cast<std::size_t>(stamps_.front().end - head_), stamps_.front().arrived});
    stamps_.pop_front();
  }
  // The rest of a read still waits: the bytes taken from it share its time.
  if (!stamps_.empty() && (arrivals.empty() || arrivals.back().end < base + n)) {
    arrivals.push_back({base + n, stamps_.front().arrived});
  }
  head_ = end;
  return n;
}

bool DeviceReader::more_waits() {
  std::lock_guard lock(mutex_);
  // Once stopped, or when nothing waits, no wake-up is sent.
  if (stopped_ || tail_ == head_) return false;
  if (!woken_) {
    woken_ = true;
    signal_event(wake_event_);
  }
  return true;
}

std::string DeviceReader::failure() {
  std::lock_guard lock(mutex_);
  // The failure stays hidden while bytes wait, so the taker handles those bytes first.
  return tail_ == head_ ? failure_ : std::string();
}

std::uint64_t DeviceReader::dropped() {
  std::lock_guard lock(mutex_);
  return dropped_;
}

void DeviceReader::discard_input() {
  // After stop the descriptor is closed, so there is nothing to flush.
  if (stopped_) return;
  ::tcflush(descriptor_, TCIFLUSH);
  std::lock_guard lock(mutex_);
  // The end of the device stays: it is no input.
  head_ = tail_;
  stamps_.clear();
}

void DeviceReader::keep(const char* data, std::size_t size, const ArrivalTime& arrived) {
  // A read larger than the ring keeps only its last kBacklogBytes, and the rest is counted as
  // dropped.
  if (size > kBacklogBytes) {
    dropped_ += size - kBacklogBytes;
    data += size - kBacklogBytes;
    size = kBacklogBytes;
  }
  const std::uint64_t waiting = tail_ - head_;
  // The oldest bytes make room: 65,000 waiting plus 1,000 new is 464 over, so head_ advances by
  // 464. Stamps wholly before the new head go, while a stamp only partly dropped stays.
  if (waiting + size > kBacklogBytes) {
    const std::uint64_t over = waiting + size - kBacklogBytes;
    head_ += over;
    dropped_ += over;
    while (!stamps_.empty() && stamps_.front().end <= head_) stamps_.pop_front();
  }
  const std::size_t start = static_cast<std::size_t>(tail_ % kBacklogBytes);
  const std::size_t first = std::min(size, kBacklogBytes - start);
  std::memcpy(ring_.data() + start, data, first);
  std::memcpy(ring_.data(), data + first, size - first);
  tail_ += size;
  // A stamp records the position just after the read's last byte.
  stamps_.push_back({tail_, arrived});
}

void DeviceReader::wake_event_thread() {
  std::lock_guard lock(mutex_);
  // At most one wake-up is pending until the notifier callback clears woken_.
  if (woken_) return;
  woken_ = true;
  signal_event(wake_event_);
}

void DeviceReader::run() {
  char buffer[4096];
  WakeUpAllowance allowance(monotonic_now());
  // Bytes came that the event thread was not woken for: since when, and
  // whether a line's end came among them.
  bool owed = false;
  Nanoseconds owed_since = 0;
  bool line_end_owed = false;
  for (;;) {
    // -1 makes poll wait without limit while nothing is owed.
    int timeout_ms = -1;
    if (owed) {
      const Nanoseconds now = monotonic_now();
      // With a line end, the wake-up is due as soon as the allowance permits; without one, it is
      // due 50 ms after the first owed bytes.
      const Nanoseconds due = allowance.next(line_end_owed ? now : std::max(now, owed_since + kLongestWait));
      // The wait is rounded up to whole milliseconds, so poll never returns before it is due: 1.2
      // ms becomes 2 ms.
      timeout_ms = static_cast<int>((due - now + 999'999) / 1'000'000);
    }
    pollfd watched[2] = {{descriptor_, POLLIN, 0}, {stop_event_, POLLIN, 0}};
    const int ready = ::poll(watched, 2, timeout_ms);
    // EINTR just goes round the loop again.
    if (ready < 0 && errno != EINTR) {
      std::lock_guard lock(mutex_);
      failure_ = error_text(errno);
      break;
    }
    // Stop is checked before the read, and the thread returns without the final wake-up.
    if (ready > 0 && watched[1].revents != 0) return;
    if (ready > 0 && watched[0].revents != 0) {
      const ssize_t n = ::read(descriptor_, buffer, sizeof buffer);
      const ArrivalTime arrived = now();
      if (n > 0) {
        const auto size = static_cast<std::size_t>(n);
        std::lock_guard lock(mutex_);
        keep(buffer, size, arrived);
        // While a wake-up is pending, that wake-up's take also picks up these bytes, so nothing
        // new is owed.
        if (!woken_) {
          if (!owed) owed_since = arrived.monotonic;
          owed = true;
          line_end_owed = line_end_owed || holds_line_end(buffer, size);
        }
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        // A device that has gone: the end of its data, or an error.
        std::lock_guard lock(mutex_);
        failure_ = n == 0 ? "the device hung up" : error_text(errno);
        break;
      }
    }
    if (owed) {
      const Nanoseconds now = monotonic_now();
      // The due time is computed as it was for the poll timeout; the event thread is woken once
      // that time has passed.
      if (allowance.next(line_end_owed ? now : std::max(now, owed_since + kLongestWait)) <= now) {
        allowance.use(now);
        owed = false;
        line_end_owed = false;
        wake_event_thread();
      }
    }
  }
  // The failure is told at once, after the bytes before it.
  wake_event_thread();
}

}  // namespace tarvel
