#include "devices/qt_serial_port.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/failure.h"
#include "os/error_text.h"
#include "os/port_lock.h"

namespace tarvel {
namespace {

const char* const kDialoutAdvice =
    "; the user needs access to serial devices, for example as a member of the group dialout";

// A few seconds between attempts while the device is away.
constexpr std::chrono::milliseconds kDefaultRetryInterval{3000};

// " (Qt's text)", or nothing when it only says `said` again.
std::string in_brackets_unless(const QString& qt_text, const char* said) {
  const QString trimmed = qt_text.trimmed();
  if (trimmed.isEmpty() || trimmed.compare(QLatin1String(said), Qt::CaseInsensitive) == 0) return "";
  return " (" + trimmed.toStdString() + ")";
}

bool contains(const QString& text, const char* word) { return text.contains(QLatin1String(word), Qt::CaseInsensitive); }

}  // namespace

QtSerialPort::QtSerialPort(DeviceLookup device_for_port, QObject* parent)
    : QObject(parent), device_for_port_(std::move(device_for_port)) {
  // The fixed line settings; Qt applies them at every open.
  port_.setBaudRate(QSerialPort::Baud9600);
  port_.setDataBits(QSerialPort::Data8);
  port_.setParity(QSerialPort::NoParity);
  port_.setStopBits(QSerialPort::OneStop);
  port_.setFlowControl(QSerialPort::NoFlowControl);

  connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialPort::device_failed);

  retry_.setInterval(kDefaultRetryInterval);
  connect(&retry_, &QTimer::timeout, this, &QtSerialPort::try_reopen);
}

QtSerialPort::~QtSerialPort() {
  retry_.stop();
  stop_reading();
  if (port_.isOpen()) port_.close();
}

void QtSerialPort::stop_reading() {
  if (reader_ == nullptr) return;
  reader_->stop();
  // Not deleted here: this may run inside the reader's own hand-over.
  reader_->deleteLater();
  reader_ = nullptr;
}

bool QtSerialPort::is_open() const { return open_; }

void QtSerialPort::close() {
  retry_.stop();
  stop_reading();
  if (port_.isOpen()) port_.close();
  open_ = false;
  lost_.clear();
  unread_.clear();
  next_unread_ = 0;
  arrivals_.clear();
  owed_events_ = 0;
}

void QtSerialPort::set_port_number(int number) {
  retry_.stop();
  if (open_) throw Failure(describe() + ": the port number cannot change while the port is open");
  number_ = number;
}

void QtSerialPort::open() {
  retry_.stop();
  if (open_) throw Failure(describe() + ": the port is already open");
  const std::string failure = open_device();
  if (!failure.empty()) throw Failure(failure);
  open_ = true;
  lost_.clear();
}

void QtSerialPort::clear_input() {
  unread_.clear();
  next_unread_ = 0;
  arrivals_.clear();
  owed_events_ = 0;
  // Also what the reader and the operating system still hold.
  if (reader_ != nullptr) reader_->discard_input();
}

std::string QtSerialPort::input() {
  if (!open_) throw Failure(describe() + ": the port is not open");
  if (next_unread_ < static_cast<std::size_t>(unread_.size())) {
    const char c = unread_[static_cast<qsizetype>(next_unread_++)];
    while (!arrivals_.empty() && arrivals_.front().first < next_unread_) arrivals_.pop_front();
    if (!arrivals_.empty()) last_arrival_ = arrivals_.front().second;
    if (next_unread_ == static_cast<std::size_t>(unread_.size())) {
      unread_.clear();
      next_unread_ = 0;
      arrivals_.clear();
    }
    return std::string(1, c);
  }
  if (!lost_.empty()) throw Failure(lost_);
  return {};
}

void QtSerialPort::output(const ByteString& bytes) {
  if (!open_) throw Failure(describe() + ": the port is not open");
  if (!lost_.empty()) throw Failure(lost_);
  const qint64 size = static_cast<qint64>(bytes.size());
  const qint64 taken = port_.write(bytes.data(), size);
  if (taken != size) {
    throw Failure(describe() + ": writing failed: " + port_.errorString().toStdString());
  }
  // Hand the bytes to the device now; what the device cannot take at once
  // Qt writes as soon as it can, in order.
  port_.flush();
}

std::string QtSerialPort::describe() const {
  return "Com" + std::to_string(number_) + " (" + device_for_port_(number_) + ")";
}

void QtSerialPort::reopen_when_available() {
  if (open_) return;
  retry_.start();
}

void QtSerialPort::set_retry_interval(std::chrono::milliseconds interval) { retry_.setInterval(interval); }

void QtSerialPort::take_chunk(DeviceReader::Chunk chunk) {
  if (!chunk.failure.empty()) {
    lose_device(chunk.failure);
    return;
  }
  const QByteArray data(chunk.bytes.data(), static_cast<qsizetype>(chunk.bytes.size()));
  const ArrivalTime arrived = chunk.arrived;
  if (next_unread_ > 0 && next_unread_ * 2 >= static_cast<std::size_t>(unread_.size())) {
    unread_.remove(0, static_cast<qsizetype>(next_unread_));
    for (auto& arrival : arrivals_) arrival.first -= next_unread_;
    next_unread_ = 0;
  }
  unread_.append(data);
  arrivals_.emplace_back(static_cast<std::size_t>(unread_.size()), arrived);
  owed_events_ += static_cast<std::size_t>(data.size());
  raise_owed_events();
}

void QtSerialPort::device_failed(QSerialPort::SerialPortError error) {
  if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError && error != QSerialPort::WriteError) {
    return;
  }
  // Only the first report counts: once the other end is gone Qt reports
  // the same error at every turn of the event loop. Closing the device
  // inside Qt's own report would pull its notifier out from under it; it is
  // closed at the next turn of the event loop instead.
  if (!open_ || !lost_.empty() || !port_.isOpen()) return;
  const std::string why = port_.errorString().toStdString();
  QMetaObject::invokeMethod(
      this, [this, why] { lose_device(why); }, Qt::QueuedConnection);
}

void QtSerialPort::lose_device(const std::string& why) {
  if (!open_ || !lost_.empty()) return;  // closed or lost already
  lost_ = describe() + ": the device failed and was closed; it may have been unplugged (" + why + ")";
  stop_reading();
  if (port_.isOpen()) port_.close();
  // One event, so that the reader meets the failure and recovers.
  ++owed_events_;
  raise_owed_events();
}

void QtSerialPort::raise_owed_events() {
  // A handler that opens a nested event loop may bring more bytes; they are
  // raised by the loop already running, one handler after the other.
  if (raising_) return;
  raising_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{raising_};
  while (owed_events_ > 0) {
    --owed_events_;
    if (on_comm) on_comm();
  }
}

void QtSerialPort::try_reopen() {
  if (open_) {
    retry_.stop();
    return;
  }
  if (!open_device().empty()) return;  // still away; try again later
  retry_.stop();
  open_ = true;
  lost_.clear();
  if (on_reopened) on_reopened();
}

std::string QtSerialPort::open_device() {
  // The device itself rather than a link to it (/dev/serial/by-id/...), so
  // that the lock file that keeps other programs off the port is the same
  // whichever name each program uses.
  std::string device = device_for_port_(number_);
  std::error_code no_such_device;
  const auto real = std::filesystem::canonical(device, no_such_device);
  if (!no_such_device) device = real.string();
  // Qt takes the lock file itself, but it takes over the lock of a running
  // program that is not a Qt one (minicom's, for one) and removes a stale
  // lock without a word: so the lock is looked at first.
  const std::string lock_file = port_lock_file(device);
  bool removed_stale_lock = false;
  PortLock lock;
  if (!lock_file.empty()) {
    lock = read_port_lock(lock_file);
    if (lock.holder == PortLock::Holder::running) return port_lock_refusal(describe(), lock);
    if (lock.holder == PortLock::Holder::gone) {
      const std::string why_not = remove_stale_port_lock(lock_file);
      if (!why_not.empty()) return port_lock_refusal(describe(), lock, why_not);
      removed_stale_lock = true;
    }
  }
  // The reading side first: once Qt has opened the device it is the
  // device's only opener (TIOCEXCL).
  const int read_end = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (read_end < 0) return open_failure_text(errno);
  port_.setPortName(QString::fromStdString(device));
  if (port_.open(QIODevice::WriteOnly)) {
    reader_ = new DeviceReader(read_end, [this](DeviceReader::Chunk chunk) { take_chunk(std::move(chunk)); });
    reader_->setParent(this);
    if (removed_stale_lock && on_notice) on_notice(port_lock_removed_notice(describe(), lock));
    return {};
  }
  ::close(read_end);
  const std::string text = failure_text(port_.error(), port_.errorString(), lock_file);
  if (port_.isOpen()) port_.close();
  return text;
}

std::string QtSerialPort::open_failure_text(int error) const {
  const std::string name = describe();
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return name + ": no such device";
    case EACCES:
    case EPERM:
      return name + ": permission denied" + kDialoutAdvice;
    case EBUSY:
      return name + ": the port is in use by another program, which holds the device for itself";
    default:
      return name + ": cannot be opened (" + error_text(error) + ")";
  }
}

std::string QtSerialPort::failure_text(QSerialPort::SerialPortError error, const QString& qt_text,
                                       const std::string& lock_file) const {
  const std::string name = describe();
  switch (error) {
    case QSerialPort::DeviceNotFoundError:
      return name + ": no such device";
    case QSerialPort::PermissionError:
      // Qt words a lock file held by another program as a permission error
      // ("Permission error while locking the device"); say whose it is.
      if (contains(qt_text, "locking") && !lock_file.empty()) {
        return port_lock_refusal(name, read_port_lock(lock_file));
      }
      if (contains(qt_text, "locking") || contains(qt_text, "busy")) {
        return name + ": the port is in use by another program";
      }
      // Qt's own words only when they say more than "permission denied".
      return name + ": permission denied" + in_brackets_unless(qt_text, "permission denied") + kDialoutAdvice;
    case QSerialPort::OpenError:
      return name + ": the port is already open";
    default:
      return name + ": cannot be opened (" + qt_text.toStdString() + ")";
  }
}

}  // namespace tarvel
