#pragma once
// The serial port on a Linux terminal device: 9600 baud, 8 data bits, no
// parity, 1 stop bit, no flow control, set with termios. ComN is opened on
// the device that the lookup given to the constructor names for N.
//
// Received bytes are read as they come, in a thread of the port's own that
// stamps each read with the time (DeviceReader), and taken by the event
// thread in slices: one on_comm is raised for each byte, and input() hands
// them out one at a time. A slice ends after a few milliseconds, and the
// rest waits for the next turn of the event loop, so that timers, clicks
// and signals keep their pace however much comes in. When the device goes
// away the port closes it at once and the next input() fails, so that the
// reader's recovery runs. What is written goes out in order, as fast as
// the device takes it, without holding up the event loop.
//
// The port keeps to the lock files (LCK..ttyUSB0) that other serial programs
// keep, in a lock folder (/var/lock unless told otherwise): a port whose
// lock names a running process is left alone, and a lock whose process is
// gone is removed, with a notice, before the open. Anything else under a
// lock file's name keeps the port closed. While open, the port holds a lock
// file of its own.
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "core/io/serial_port.h"
#include "devices/device_reader.h"
#include "os/port_lock.h"

namespace tarvel {

class QtSerialPort : public QObject, public SerialPort {
  Q_OBJECT

 public:
  using DeviceLookup = std::function<std::string(int number)>;

  explicit QtSerialPort(DeviceLookup device_for_port, QObject* parent = nullptr);
  ~QtSerialPort() override;

  bool is_open() const override;
  void close() override;
  void set_port_number(int number) override;
  int port_number() const override { return number_; }
  void open() override;
  void clear_input() override;
  std::string input() override;
  ArrivalTime arrival_of_last_input() const override { return last_arrival_; }
  void output(const ByteString& bytes) override;
  std::string describe() const override;
  void reopen_when_available() override;
  bool device_missing() const override { return device_missing_; }

  // Passing notices: a stale lock file of the port was removed; bytes were
  // dropped on a flooded line (at most once a minute).
  std::function<void(const std::string& text)> on_notice;
  // Raised when bytes were dropped, with the count since the port was made.
  std::function<void(std::uint64_t dropped)> on_bytes_dropped;

  // Where the lock files are; /var/lock unless a test or the settings want
  // another folder.
  void set_lock_folder(std::string folder);
  // How often reopen_when_available() tries; half a second unless a test
  // wants it sooner.
  void set_retry_interval(std::chrono::milliseconds interval);
  bool is_waiting_for_device() const { return retry_.isActive(); }
  std::uint64_t bytes_dropped() const { return dropped_; }

 private:
  void take_from_reader();
  // The device went away: it is closed, and the reader is raised one event
  // whose input() fails.
  void lose_device(const std::string& why);
  void close_device();
  void raise_owed_events();
  // Writes what waits; returns why the device took it not, or the empty
  // text (all written, or the rest waits for the device).
  std::string write_pending();
  void count_dropped(std::uint64_t reader_total);
  void try_reopen();
  // Opens the device of the current number; returns the failure text, or
  // the empty text on success.
  std::string open_device();
  // Why the device could not be opened, from the errno.
  std::string open_failure_text(int error);

  DeviceLookup device_for_port_;
  std::string lock_folder_ = kDefaultLockFolder;
  QTimer retry_;
  int number_ = 1;
  // What the program sees: open from a successful open until its close,
  // even after the device went away underneath.
  bool open_ = false;
  // The latest open failed because the device was not there.
  bool device_missing_ = false;
  // The device went away; the text says how. input() and output() fail.
  std::string lost_;

  // The device while it is open, and what keeps other programs off it.
  int fd_ = -1;
  OwnPortLock lock_;
  // The lock folder could not take a lock file; told once.
  bool told_no_lock_ = false;
  // Reads the device while it is open; stopped at a close, deleted later.
  DeviceReader* reader_ = nullptr;
  // Bytes the device has not taken yet, and the watch for when it can.
  std::string pending_output_;
  std::unique_ptr<QSocketNotifier> writable_;

  // Taken from the reader and not yet read, and when each read from the
  // device that brought them ended.
  std::string unread_;
  std::size_t next_unread_ = 0;
  std::deque<DeviceReader::Arrival> arrivals_;
  ArrivalTime last_arrival_;
  // Events still to raise for bytes that were taken.
  std::size_t owed_events_ = 0;
  bool raising_ = false;

  // Bytes dropped in all; by the readers of earlier openings and by the
  // port itself; and when the count was last told.
  std::uint64_t dropped_ = 0;
  std::uint64_t dropped_elsewhere_ = 0;
  std::uint64_t dropped_when_told_ = 0;
  std::chrono::steady_clock::time_point dropped_told_at_{};
  bool dropped_ever_told_ = false;
};

}  // namespace tarvel
