#include "devices/device_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "os/error_text.h"

namespace tarvel {
namespace {

ArrivalTime now() {
  timespec realtime{}, monotonic{};
  clock_gettime(CLOCK_REALTIME, &realtime);
  clock_gettime(CLOCK_MONOTONIC, &monotonic);
  return {to_nanoseconds(realtime), to_nanoseconds(monotonic)};
}

void signal_event(int event) {
  const std::uint64_t one = 1;
  while (::write(event, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void drain_event(int event) {
  std::uint64_t count = 0;
  while (::read(event, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

}  // namespace

DeviceReader::DeviceReader(int descriptor, std::function<void(Chunk)> on_chunk)
    : descriptor_(descriptor), on_chunk_(std::move(on_chunk)) {
  wake_event_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  stop_event_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  notifier_ = std::make_unique<QSocketNotifier>(wake_event_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    drain_event(wake_event_);
    hand_on();
  });
  thread_ = std::thread([this] { run(); });
}

DeviceReader::~DeviceReader() {
  stop();
  notifier_.reset();
  ::close(wake_event_);
  ::close(stop_event_);
}

void DeviceReader::stop() {
  if (stopped_) return;
  stopped_ = true;
  signal_event(stop_event_);
  thread_.join();
  notifier_->setEnabled(false);
  ::close(descriptor_);
  std::lock_guard lock(mutex_);
  chunks_.clear();
}

void DeviceReader::discard_input() {
  if (stopped_) return;
  ::tcflush(descriptor_, TCIFLUSH);
  std::lock_guard lock(mutex_);
  // The end of the device stays: it is no input.
  std::erase_if(chunks_, [](const Chunk& chunk) { return chunk.failure.empty(); });
}

void DeviceReader::run() {
  char buffer[4096];
  for (;;) {
    pollfd watched[2] = {{descriptor_, POLLIN, 0}, {stop_event_, POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[1].revents != 0) return;
    if (watched[0].revents == 0) continue;
    Chunk chunk;
    const ssize_t n = ::read(descriptor_, buffer, sizeof buffer);
    chunk.arrived = now();
    if (n > 0) {
      chunk.bytes.assign(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      continue;
    } else {
      // A device that has gone: the end of its data, or an error.
      chunk.failure = n == 0 ? "the device hung up" : error_text(errno);
    }
    const bool ended = !chunk.failure.empty();
    {
      std::lock_guard lock(mutex_);
      chunks_.push_back(std::move(chunk));
    }
    signal_event(wake_event_);
    if (ended) return;
  }
}

void DeviceReader::hand_on() {
  while (!stopped_) {
    Chunk chunk;
    {
      std::lock_guard lock(mutex_);
      if (chunks_.empty()) return;
      chunk = std::move(chunks_.front());
      chunks_.pop_front();
    }
    // The handler may stop this reader (the port closes): checked above.
    on_chunk_(std::move(chunk));
  }
}

}  // namespace tarvel
