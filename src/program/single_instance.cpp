#include "program/single_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "os/error_text.h"
#include "os/stderr_lines.h"

namespace tarvel {
namespace {

// Long enough for a Tarvel busy starting on a slow machine, short enough
// that a second start never seems to hang.
constexpr int kConnectMs = 1000;
constexpr int kConnectStepMs = 20;
constexpr int kAnswerMs = 1500;
// A request ("show", "ask") and an answer ("window <process>") are short:
// more than this without a line's end is no Tarvel talking.
constexpr std::size_t kLongestLine = 64;
// How long the socket rests when no asker can be taken (too many open files).
constexpr int kAcceptRestMs = 100;

std::string described_mode(const std::string& mode) { return mode == "window" ? "with a window" : "without a window"; }

// The user the other end of a connected local socket runs as, or -1.
long long peer_user(int descriptor) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return -1;
  return credentials.uid;
}

// The address of the socket at `path`; false when the path is too long for one.
bool address_of(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A socket that no exec hands on and no read or write waits on.
int new_socket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

// A descriptor connected to the socket at `path` within `timeout_ms`, or -1
// (no socket there, nobody listens on it as when its Tarvel was killed, or
// its queue stayed full).
int connect_to(const std::string& path, int timeout_ms) {
  sockaddr_un address{};
  if (!address_of(path, address)) return -1;
  const int fd = new_socket();
  if (fd < 0) return -1;
  const QDeadlineTimer deadline(timeout_ms);
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    // EAGAIN: the listener's queue is full for the moment.
    if ((errno != EAGAIN && errno != EINTR) || deadline.hasExpired()) break;
    QThread::msleep(5);
  }
  ::close(fd);
  return -1;
}

// Up to `most` bytes of what can be read now onto `text`; false at the end
// of the line's other side (closed, or an error).
bool read_some(int fd, std::string& text, std::size_t most) {
  char buffer[kLongestLine + 1];
  const std::size_t room = std::min(sizeof buffer, most - std::min(most, text.size()));
  if (room == 0) return true;
  const ssize_t n = ::read(fd, buffer, room);
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  text.append(buffer, static_cast<std::size_t>(n));
  return true;
}

// The text before the line's end (or all of it when none came), without the
// blanks around it.
std::string trimmed_line(const std::string& text) {
  const std::string line = text.substr(0, text.find('\n'));
  const char* blanks = " \t\r\n\v\f";
  const std::size_t first = line.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

// One line from the descriptor within `timeout_ms`: what came before the
// line's end, or what came at all when the other side closed or the time ran
// out.
std::string line_from(int fd, int timeout_ms) {
  std::string text;
  const QDeadlineTimer deadline(timeout_ms);
  while (text.find('\n') == std::string::npos && text.size() <= kLongestLine && !deadline.hasExpired()) {
    pollfd ready{fd, POLLIN, 0};
    const int waited = ::poll(&ready, 1, static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    if (waited < 0 && errno != EINTR) break;
    if (waited > 0 && !read_some(fd, text, kLongestLine + 1)) break;
  }
  return trimmed_line(text);
}

void send_text(int fd, const std::string& text) { (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

// One later start on the line: it says "show" or "ask", and `serve` answers
// it; one that says nothing, or too much, is let go.
class Asker : public QObject {
 public:
  Asker(int fd, std::function<void(int, const std::string&)> serve, QObject* parent)
      : QObject(parent), fd_(fd), serve_(std::move(serve)), notifier_(fd, QSocketNotifier::Read, this) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, this, [this] { take(); });
    QTimer::singleShot(kAnswerMs, this, [this] { done(); });
    // The request may be there already.
    take();
  }
  ~Asker() override {
    notifier_.setEnabled(false);
    ::close(fd_);
  }

 private:
  void take() {
    if (!notifier_.isEnabled()) return;
    const bool open = read_some(fd_, request_, kLongestLine + 1);
    if (request_.find('\n') != std::string::npos) {
      done();
      serve_(fd_, trimmed_line(request_));
      return;
    }
    if (!open || request_.size() > kLongestLine) done();
  }
  void done() {
    notifier_.setEnabled(false);
    deleteLater();
  }

  int fd_;
  std::function<void(int, const std::string&)> serve_;
  QSocketNotifier notifier_;
  std::string request_;
};

}  // namespace

SingleInstance::SingleInstance(InstanceLock& lock, Mode mode)
    : lock_(lock), settings_path_(lock.settings_path()), mode_(mode) {}

SingleInstance::~SingleInstance() {
  if (server_ < 0) return;
  server_notifier_.reset();
  ::close(server_);
  // Still this Tarvel's: the lock is held until after this.
  ::unlink(server_path_.c_str());
}

SingleInstance::Outcome SingleInstance::claim() {
  if (!lock_.refusal().empty()) {
    message_ = lock_.refusal();
    return Outcome::refused;
  }
  message_ = lock_.notice();
  const std::string path = lock_.socket_path();
  // The one that holds the lock may be starting (not listening yet) or
  // ending (its lock about to go): keep trying both for a while.
  QDeadlineTimer deadline(kConnectMs);
  for (;;) {
    if (lock_.try_again()) {
      // Any socket there was left by a Tarvel that was killed.
      ::unlink(path.c_str());
      listen(path);
      return Outcome::first;
    }
    if (const int socket = connect_to(path, kConnectStepMs); socket >= 0) {
      if (peer_user(socket) != static_cast<long long>(::geteuid())) {
        ::close(socket);
        message_ = "The socket " + path + " belongs to another user, so Tarvel does not start on " +
                   "the settings file " + settings_path_ + ". Remove it and start Tarvel again.";
        return Outcome::refused;
      }
      const Outcome outcome = ask_running(socket);
      ::close(socket);
      return outcome;
    }
    if (deadline.hasExpired()) {
      message_ = "Another Tarvel holds the lock " + lock_.lock_path() + " on the settings file " + settings_path_ +
                 " but does not answer at " + path + ". Stop it first (fuser -v " + lock_.lock_path() +
                 " shows which process it is).";
      return Outcome::refused;
    }
    QThread::msleep(kConnectStepMs);
  }
}

SingleInstance::Outcome SingleInstance::ask_running(int socket) {
  send_text(socket, mode_ == Mode::window ? "show\n" : "ask\n");
  const std::string line = line_from(socket, kAnswerMs);
  const std::size_t space = line.find(' ');
  const std::string mode = line.substr(0, space);
  const std::string process = space == std::string::npos ? "" : line.substr(space + 1);
  if (space == std::string::npos || process.find(' ') != std::string::npos ||
      (mode != "window" && mode != "headless")) {
    message_ = "Another Tarvel runs on the settings file " + settings_path_ + " but does not answer at " +
               lock_.socket_path() + ". Stop it first (fuser -v " + lock_.lock_path() + " shows which process it is).";
    return Outcome::refused;
  }
  if (mode_ == Mode::window && mode == "window") {
    message_ = "Tarvel already runs on the settings file " + settings_path_ + " (process " + process +
               "); its window is brought to the front.";
    return Outcome::handed_over;
  }
  message_ = "Tarvel already runs " + described_mode(mode) + " on the settings file " + settings_path_ + " (process " +
             process + "), and two would fight over the serial port. Stop that one first, or " +
             "give this one a settings file of its own with --config FILE.";
  return Outcome::refused;
}

void SingleInstance::listen(const std::string& path) {
  const auto failed = [&](int error) {
    message_ = "Tarvel could not make its socket " + path + " (" + error_text(error) +
               "), so a second start with a window on the settings file " + settings_path_ +
               " cannot bring this one's window forward; it is still refused.";
  };
  sockaddr_un address{};
  if (!address_of(path, address)) return failed(ENAMETOOLONG);
  const int fd = new_socket();
  if (fd < 0) return failed(errno);
  // Only this user may ask: nobody can connect before listen(), and by then
  // the socket is the user's alone.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    return failed(error);
  }
  if (::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(path.c_str());
    return failed(error);
  }
  server_ = fd;
  server_path_ = path;
  server_notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  connect(server_notifier_.get(), &QSocketNotifier::activated, this, [this] { take_askers(); });
}

void SingleInstance::take_askers() {
  for (;;) {
    const int asker = ::accept4(server_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (asker >= 0) {
      answer(asker);
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    // Out of descriptors, say: the waiting asker would wake this at once
    // again; rest a little instead.
    server_notifier_->setEnabled(false);
    QTimer::singleShot(kAcceptRestMs, this, [this] { server_notifier_->setEnabled(true); });
    return;
  }
}

void SingleInstance::answer(int socket) {
  new Asker(
      socket,
      [this](int fd, const std::string& request) {
        const char* mode = mode_ == Mode::window ? "window " : "headless ";
        send_text(fd, mode + std::to_string(::getpid()) + '\n');
        if (request == "show" && mode_ == Mode::window && on_show_asked) on_show_asked();
      },
      this);
}

std::optional<int> ends_here(SingleInstance& instance) {
  const SingleInstance::Outcome outcome = instance.claim();
  if (!instance.message().empty()) StderrNotifier().notice(instance.message());
  switch (outcome) {
    case SingleInstance::Outcome::first:
      return std::nullopt;
    case SingleInstance::Outcome::handed_over:
      return 0;
    case SingleInstance::Outcome::refused:
      return 1;
  }
  return 1;
}

}  // namespace tarvel
