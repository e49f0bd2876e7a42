#pragma once
// The serial port over Qt Serial Port: 9600 baud, 8 data bits, no parity,
// 1 stop bit, no flow control. ComN is opened on the device that the lookup
// given to the constructor names for N.
//
// Received bytes are read as they come, in a thread of the port's own that
// stamps each read with the time (DeviceReader), and kept here; one on_comm
// is raised for each of them, on the event thread, and input() hands them
// out one at a time. Qt opens the device for writing, with its lock file
// and the line settings. When the device goes away the port closes it at
// once and the next input() fails, so that the reader's recovery runs.
//
// The port keeps to the lock files (LCK..ttyUSB0) that other serial programs
// keep: a port whose lock names a running process is left alone, and a lock
// whose process is gone is removed, with a notice, before the open.
#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "core/io/serial_port.h"
#include "devices/device_reader.h"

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

  // Passing notices: a stale lock file of the port was removed.
  std::function<void(const std::string& text)> on_notice;

  // How often reopen_when_available() tries; a few seconds unless a test
  // wants it sooner.
  void set_retry_interval(std::chrono::milliseconds interval);
  bool is_waiting_for_device() const { return retry_.isActive(); }

 private:
  void take_chunk(DeviceReader::Chunk chunk);
  void device_failed(QSerialPort::SerialPortError error);
  // The device went away: it is closed, and the reader is raised one event
  // whose input() fails.
  void lose_device(const std::string& why);
  void stop_reading();
  void raise_owed_events();
  void try_reopen();
  // Opens the device of the current number; returns the failure text, or
  // the empty text on success.
  std::string open_device();
  std::string failure_text(QSerialPort::SerialPortError error, const QString& qt_text,
                           const std::string& lock_file) const;
  // Why the device could not be opened for reading, from the errno.
  std::string open_failure_text(int error) const;

  DeviceLookup device_for_port_;
  QSerialPort port_;
  // Reads the device while it is open; stopped at a close, deleted later.
  DeviceReader* reader_ = nullptr;
  QTimer retry_;
  int number_ = 1;
  // What the program sees: open from a successful open until its close,
  // even after the device went away underneath.
  bool open_ = false;
  // The device went away; the text says how. input() and output() fail.
  std::string lost_;
  // Received and not yet read, and when each read from the device ended
  // (the index in unread_ after its last byte).
  QByteArray unread_;
  std::size_t next_unread_ = 0;
  std::deque<std::pair<std::size_t, ArrivalTime>> arrivals_;
  ArrivalTime last_arrival_;
  // Events still to raise for bytes that arrived.
  std::size_t owed_events_ = 0;
  bool raising_ = false;
};

}  // namespace tarvel
