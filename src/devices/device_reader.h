#pragma once
// Reads a serial device in a thread of its own, so that each read is stamped
// with the time right after it returns, as near to the moment the bytes
// arrived as a program can come, whatever the event thread is doing. The
// bytes wait, with their times, until the event thread takes them, in
// order; a device that fails (it went away) is handed on as the failure's
// text once every byte before it was taken.
//
// What waits is bounded: beyond kBacklogBytes the oldest bytes are dropped,
// and counted, so that a flood on the line costs neither memory nor time.
// The event thread is woken at once while the line is quiet; on a busy line
// (more than kWakeUpsPerSecond reads a second) it is woken that often, and
// takes all that came meanwhile in one go.
#include <QObject>
#include <QSocketNotifier>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/instant.h"

namespace tarvel {

class DeviceReader : public QObject {
 public:
  // A few seconds of a 9600 baud line.
  static constexpr std::size_t kBacklogBytes = 64 * 1024;
  static constexpr int kWakeUpsPerSecond = 10;

  // When a read that brought bytes ended: `end` is the index, in what the
  // taker holds, after the read's last byte.
  struct Arrival {
    std::size_t end;
    ArrivalTime arrived;
  };

  // Reads `descriptor` (non-blocking; the reader closes it) until stopped or
  // the device fails; `on_ready` runs on the event thread when bytes or the
  // failure wait to be taken.
  DeviceReader(int descriptor, std::function<void()> on_ready);
  ~DeviceReader() override;
  DeviceReader(const DeviceReader&) = delete;
  DeviceReader& operator=(const DeviceReader&) = delete;

  // Moves up to `most` of the oldest waiting bytes to the end of `bytes`,
  // and the times they came at to the end of `arrivals`; returns how many.
  std::size_t take(std::string& bytes, std::deque<Arrival>& arrivals, std::size_t most);
  // Whether bytes still wait; when they do, `on_ready` runs again at the
  // next turn of the event loop, after what else waits there.
  bool more_waits();
  // Once every byte was taken: why the device can no longer be read, or
  // empty while it can.
  std::string failure();
  // Bytes dropped so far, the oldest first, because the event thread did
  // not take them in time.
  std::uint64_t dropped();

  // Drops what the device and the reader hold and have not handed on.
  void discard_input();
  // Stops reading and closes the device; nothing more is handed on. Safe in
  // `on_ready` itself; the object may then be deleted later.
  void stop();

 private:
  void run();
  // Keeps the bytes of one read; under the mutex.
  void keep(const char* data, std::size_t size, const ArrivalTime& arrived);
  void wake_event_thread();

  int descriptor_;
  int wake_event_ = -1;  // the reader tells the event thread
  int stop_event_ = -1;  // the event thread tells the reader
  std::function<void()> on_ready_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::thread thread_;
  bool stopped_ = false;

  std::mutex mutex_;
  // The bytes that wait, in a ring; positions count every byte kept since
  // the start, `head_` the oldest that waits, `tail_` the one after the
  // newest.
  std::vector<char> ring_;
  std::uint64_t head_ = 0;
  std::uint64_t tail_ = 0;
  // When each read that waits ended: its position after its last byte.
  struct Stamp {
    std::uint64_t end;
    ArrivalTime arrived;
  };
  std::deque<Stamp> stamps_;
  std::uint64_t dropped_ = 0;
  std::string failure_;
  // The event thread has been woken and has not taken yet.
  bool woken_ = false;
};

}  // namespace tarvel
