#pragma once
// Reads a serial device in a thread of its own, so that each read is stamped
// with the time right after it returns, as near to the moment the bytes
// arrived as a program can come, whatever the event thread is doing. The
// bytes, with their time, are handed to the event thread in order; a device
// that fails (it went away) is handed on as the failure's text.
#include <QObject>
#include <QSocketNotifier>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/instant.h"

namespace tarvel {

class DeviceReader : public QObject {
 public:
  // What a read brought: bytes, or the end of the device.
  struct Chunk {
    std::string bytes;
    ArrivalTime arrived;
    std::string failure;  // set at the end: why the device can no longer be read
  };

  // Reads `descriptor` (non-blocking; the reader closes it) until stopped or
  // the device fails; `on_chunk` runs on the event thread.
  DeviceReader(int descriptor, std::function<void(Chunk)> on_chunk);
  ~DeviceReader() override;
  DeviceReader(const DeviceReader&) = delete;
  DeviceReader& operator=(const DeviceReader&) = delete;

  // Drops what the device and the reader hold and have not handed on.
  void discard_input();
  // Stops reading and closes the device; nothing more is handed on. Safe in
  // `on_chunk` itself; the object may then be deleted later.
  void stop();

 private:
  void run();
  void hand_on();

  int descriptor_;
  int wake_event_ = -1;  // the reader tells the event thread
  int stop_event_ = -1;  // the event thread tells the reader
  std::function<void(Chunk)> on_chunk_;
  std::mutex mutex_;
  std::deque<Chunk> chunks_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::thread thread_;
  bool stopped_ = false;
};

}  // namespace tarvel
