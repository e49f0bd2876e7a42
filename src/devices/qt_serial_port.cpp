#include "devices/qt_serial_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/failure.h"
#include "core/quoted.h"
#include "os/error_text.h"
#include "os/file_durability.h"

namespace tarvel {
namespace {

using std::chrono::steady_clock;
using namespace std::chrono_literals;

const char* const kDialoutAdvice =
    "; the user needs access to serial devices, for example as a member of the group dialout";

// Twice a second while the device is away: it opens within a second of
// coming back, at the cost of one failed look-up of its name.
constexpr std::chrono::milliseconds kDefaultRetryInterval{500};

// The bytes taken from the reader at a time, and how long one turn of the
// event loop works on the line before it lets the rest of the program in.
constexpr std::size_t kSliceBytes = 256;
constexpr steady_clock::duration kSliceTime = 5ms;

// How often bytes dropped on a flooded line are told at most.
constexpr steady_clock::duration kDroppedToldEvery = 60s;

// 9600 baud, 8 data bits, no parity, 1 stop bit, no flow control, raw bytes.
bool set_line(int fd) {
  termios line{};
  if (::tcgetattr(fd, &line) != 0) return false;
  ::cfmakeraw(&line);
  line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  line.c_cflag |= CS8 | CLOCAL | CREAD;
  line.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  line.c_cc[VMIN] = 1;
  line.c_cc[VTIME] = 0;
  if (::cfsetispeed(&line, B9600) != 0 || ::cfsetospeed(&line, B9600) != 0) return false;
  return ::tcsetattr(fd, TCSANOW, &line) == 0;
}

}  // namespace

QtSerialPort::QtSerialPort(DeviceLookup device_for_port, QObject* parent)
    : QObject(parent), device_for_port_(std::move(device_for_port)) {
  retry_.setInterval(kDefaultRetryInterval);
  connect(&retry_, &QTimer::timeout, this, &QtSerialPort::try_reopen);
}

QtSerialPort::~QtSerialPort() {
  retry_.stop();
  close_device();
}

void QtSerialPort::close_device() {
  if (reader_ != nullptr) {
    reader_->stop();
    // Not deleted here: this may run inside the reader's own hand-over.
    reader_->deleteLater();
    reader_ = nullptr;
  }
  writable_.reset();
  pending_output_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  lock_.release();
}

bool QtSerialPort::is_open() const { return open_; }

void QtSerialPort::close() {
  retry_.stop();
  close_device();
  open_ = false;
  lost_.clear();
  std::string().swap(unread_);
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
  if (next_unread_ < unread_.size()) {
    const char c = unread_[next_unread_++];
    while (!arrivals_.empty() && arrivals_.front().end < next_unread_) arrivals_.pop_front();
    if (!arrivals_.empty()) last_arrival_ = arrivals_.front().arrived;
    if (next_unread_ == unread_.size()) {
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
  pending_output_ += bytes;
  const std::string failure = write_pending();
  if (failure.empty()) return;
  // The device is lost at the next turn of the event loop, not inside the
  // handler that writes.
  QMetaObject::invokeMethod(
      this, [this, failure] { lose_device(failure); }, Qt::QueuedConnection);
  throw Failure(describe() + ": " + failure);
}

std::string QtSerialPort::write_pending() {
  while (!pending_output_.empty()) {
    const ssize_t n = fd_ < 0 ? -1 : ::write(fd_, pending_output_.data(), pending_output_.size());
    if (n > 0) {
      pending_output_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The rest goes out, in order, as soon as the device takes it.
      if (!writable_) {
        writable_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
        connect(writable_.get(), &QSocketNotifier::activated, this, [this] {
          // Lost at the next turn: the loss deletes this notifier.
          const std::string failure = write_pending();
          if (!failure.empty()) {
            QMetaObject::invokeMethod(
                this, [this, failure] { lose_device(failure); }, Qt::QueuedConnection);
          }
        });
      }
      writable_->setEnabled(true);
      return {};
    }
    pending_output_.clear();
    return std::string("writing failed: ") +
           (n < 0 && fd_ >= 0 ? error_text(errno) : std::string("the device is closed"));
  }
  if (writable_) writable_->setEnabled(false);
  return {};
}

std::string QtSerialPort::describe() const {
  // The path comes from the settings file: its control characters are shown.
  return "Com" + std::to_string(number_) + " (" + visible(device_for_port_(number_)) + ")";
}

void QtSerialPort::reopen_when_available() {
  if (open_) return;
  retry_.start();
}

void QtSerialPort::set_lock_folder(std::string folder) { lock_folder_ = std::move(folder); }

void QtSerialPort::set_retry_interval(std::chrono::milliseconds interval) { retry_.setInterval(interval); }

void QtSerialPort::take_from_reader() {
  // A handler that runs a nested event loop: the slice it interrupted takes
  // the rest once the handler returns.
  if (raising_) return;
  const auto start = steady_clock::now();
  DeviceReader* const reader = reader_;
  while (reader != nullptr && reader_ == reader) {
    if (next_unread_ > 0 && next_unread_ * 2 >= unread_.size()) {
      unread_.erase(0, next_unread_);
      for (auto& arrival : arrivals_) arrival.end -= next_unread_;
      next_unread_ = 0;
    }
    const std::size_t taken = reader->take(unread_, arrivals_, kSliceBytes);
    // Taken and never read (no handler reads): only the newest are kept.
    const std::size_t kept = unread_.size() - next_unread_;
    if (kept > DeviceReader::kBacklogBytes) {
      const std::size_t excess = kept - DeviceReader::kBacklogBytes;
      next_unread_ += excess;
      dropped_elsewhere_ += excess;
      while (!arrivals_.empty() && arrivals_.front().end <= next_unread_) arrivals_.pop_front();
    }
    count_dropped(reader->dropped());
    if (taken == 0) {
      const std::string failure = reader->failure();
      if (!failure.empty()) lose_device(failure);
      return;
    }
    owed_events_ += taken;
    raise_owed_events();
    if (steady_clock::now() - start >= kSliceTime) {
      // The rest at the next turn of the event loop.
      if (reader_ == reader) reader->more_waits();
      return;
    }
  }
}

void QtSerialPort::count_dropped(std::uint64_t reader_total) {
  const std::uint64_t total = dropped_elsewhere_ + reader_total;
  if (total == dropped_) return;
  dropped_ = total;
  if (on_bytes_dropped) on_bytes_dropped(dropped_);
  const auto now = steady_clock::now();
  if (dropped_ever_told_ && now - dropped_told_at_ < kDroppedToldEvery) return;
  std::string text = describe() + ": more comes in on the line than Tarvel can take, and it dropped ";
  if (dropped_ever_told_) {
    text += std::to_string(dropped_ - dropped_when_told_) + " more bytes, the oldest first (" +
            std::to_string(dropped_) + " in all).";
  } else {
    text += std::to_string(dropped_) +
            " bytes, the oldest first. A master clock's line never brings that much: is the port the master "
            "clock's?";
  }
  dropped_ever_told_ = true;
  dropped_told_at_ = now;
  dropped_when_told_ = dropped_;
  if (on_notice) on_notice(text);
}

void QtSerialPort::lose_device(const std::string& why) {
  if (!open_ || !lost_.empty()) return;  // closed or lost already
  lost_ = describe() + ": the device failed and was closed; it may have been unplugged (" + why + ")";
  close_device();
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
  device_missing_ = false;
  // The device itself rather than a link to it (/dev/serial/by-id/...), so
  // that the lock file that keeps other programs off the port is the same
  // whichever name each program uses.
  std::error_code unresolved;
  const auto real = std::filesystem::canonical(device_for_port_(number_), unresolved);
  if (unresolved) return open_failure_text(unresolved.value());
  const std::string device = real.string();
  struct stat info {};
  if (::stat(device.c_str(), &info) != 0) return open_failure_text(errno);
  if (!S_ISCHR(info.st_mode)) {
    return describe() + ": cannot be opened (it is " + kind_of_file(info.st_mode) + ", not a serial device)";
  }

  // Another program's lock first: it keeps the port closed, unless its
  // process is gone; then Tarvel's own.
  const std::string lock_file = port_lock_file(device, lock_folder_);
  const PortLock lock = read_port_lock(lock_file);
  bool removed_stale_lock = false;
  if (lock.holder == PortLock::Holder::gone) {
    const std::string why_not = remove_stale_port_lock(lock_file);
    if (!why_not.empty()) return port_lock_refusal(describe(), lock, why_not);
    removed_stale_lock = true;
  } else if (lock.holder != PortLock::Holder::none) {
    return port_lock_refusal(describe(), lock);
  }
  const int lock_error = lock_.take(lock_file);
  if (lock_error == EEXIST) return port_lock_refusal(describe(), read_port_lock(lock_file));

  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    lock_.release();
    return open_failure_text(error);
  }
  // The port's only opener from now on, as far as the device allows.
  ::ioctl(fd, TIOCEXCL);
  const int read_end = set_line(fd) ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (read_end < 0) {
    const int error = errno;
    ::close(fd);
    lock_.release();
    return error == ENOTTY ? describe() + ": cannot be opened (it is no serial device)"
                           : describe() + ": cannot set the line to 9600 baud, 8N1 (" + error_text(error) + ")";
  }
  fd_ = fd;
  dropped_elsewhere_ = dropped_;
  reader_ = new DeviceReader(read_end, [this] { take_from_reader(); });
  reader_->setParent(this);

  if (removed_stale_lock && on_notice) on_notice(port_lock_removed_notice(describe(), lock));
  if (lock_error != 0 && !told_no_lock_) {
    told_no_lock_ = true;
    if (on_notice) {
      on_notice(describe() + ": opened without a lock file, since " + lock_folder_ + " takes none (" +
                error_text(lock_error) + "); other serial programs cannot see that Tarvel uses the port.");
    }
  }
  return {};
}

std::string QtSerialPort::open_failure_text(int error) {
  const std::string name = describe();
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
    case ENXIO:
      device_missing_ = true;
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

}  // namespace tarvel
