#include "program/single_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "os/error_text.h"
#include "os/stderr_lines.h"

namespace tarvel {
namespace {

// Long enough for a Tarvel busy starting on a slow machine, short enough
// that a second start never seems to hang.
constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 1500;
// The lock is held for the few milliseconds of a look and a listen.
constexpr int kLockWaitMs = 2000;

// One file, one name: the file's real path when it is there, else its
// folder's real path and its name.
QString canonical(const std::string& path) {
  const QFileInfo file(QString::fromStdString(path));
  if (file.exists()) return file.canonicalFilePath();
  const QFileInfo folder(file.absolutePath());
  if (folder.exists()) return folder.canonicalFilePath() + QLatin1Char('/') + file.fileName();
  return file.absoluteFilePath();
}

std::string described_mode(const QByteArray& mode) { return mode == "window" ? "with a window" : "without a window"; }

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

// A descriptor connected to the socket at `path` within `timeout_ms`, or -1
// with errno saying why (ENOENT: no socket there; ECONNREFUSED: nobody
// listens on it, as when its Tarvel was killed).
int connect_to(const std::string& path, int timeout_ms) {
  sockaddr_un address{};
  if (!address_of(path, address)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  const QDeadlineTimer deadline(timeout_ms);
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    // EAGAIN: the listener's queue is full for the moment.
    if (errno != EAGAIN && errno != EINTR) break;
    if (deadline.hasExpired()) {
      errno = ETIMEDOUT;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const int error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

// One line from the descriptor within the deadline, without its end; empty
// when none came.
std::string line_from(int fd, const QDeadlineTimer& deadline) {
  std::string text;
  while (text.find('\n') == std::string::npos) {
    pollfd ready{fd, POLLIN, 0};
    const int waited = ::poll(&ready, 1, static_cast<int>(std::max<qint64>(0, deadline.remainingTime())));
    if (waited < 0 && errno == EINTR) continue;
    if (waited <= 0) return {};
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return {};
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text.substr(0, text.find('\n'));
}

void send_text(int fd, const std::string& text) { (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

// One later start on the line: it says "show" or "ask" and is answered with
// this Tarvel's mode and process; one that says nothing is let go.
class Asker : public QObject {
 public:
  Asker(int fd, std::function<void(const std::string&)> serve, QObject* parent)
      : QObject(parent), fd_(fd), serve_(std::move(serve)), notifier_(fd, QSocketNotifier::Read, this) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, this, [this] { take(); });
    QTimer::singleShot(kAnswerMs, this, [this] { done(); });
  }
  ~Asker() override { ::close(fd_); }

 private:
  void take() {
    char buffer[256];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) return done();
    request_.append(buffer, static_cast<std::size_t>(n));
    if (const std::size_t end = request_.find('\n'); end != std::string::npos) {
      notifier_.setEnabled(false);
      serve_(request_.substr(0, end));
      done();
    }
  }
  void done() {
    notifier_.setEnabled(false);
    deleteLater();
  }

  int fd_;
  std::function<void(const std::string&)> serve_;
  QSocketNotifier notifier_;
  std::string request_;
};

}  // namespace

SingleInstance::SingleInstance(std::string settings_path, Mode mode)
    : settings_path_(std::move(settings_path)), mode_(mode) {}

SingleInstance::~SingleInstance() {
  if (server_ < 0) return;
  server_notifier_.reset();
  ::close(server_);
  ::unlink(server_path_.c_str());
}

QString SingleInstance::socket_path(const std::string& settings_path) {
  const QByteArray hash =
      QCryptographicHash::hash(canonical(settings_path).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (runtime.startsWith(QLatin1Char('/')) && QFileInfo(runtime).isDir())
    return runtime + QStringLiteral("/tarvel-") + QString::fromLatin1(hash);
  return QDir::tempPath() + QStringLiteral("/tarvel-%1-").arg(::geteuid()) + QString::fromLatin1(hash);
}

SingleInstance::Outcome SingleInstance::claim() {
  const QString path = socket_path(settings_path_);
  const std::string where = path.toStdString();
  QLockFile lock(path + QStringLiteral(".lock"));
  if (!lock.tryLock(kLockWaitMs)) {
    message_ = "Tarvel could not check for another Tarvel on the settings file " + settings_path_ + " (its lock file " +
               where + ".lock cannot be taken), so it starts without the check.";
    return Outcome::first;
  }
  const int socket = connect_to(where, kConnectMs);
  if (socket >= 0) {
    if (peer_user(socket) != static_cast<long long>(::geteuid())) {
      ::close(socket);
      message_ = "The socket " + where + " belongs to another user, so Tarvel starts without checking for " +
                 "another Tarvel on the settings file " + settings_path_ + ".";
      return Outcome::first;
    }
    const Outcome outcome = ask_running(socket, where);
    ::close(socket);
    return outcome;
  }
  if (errno != ENOENT && errno != ECONNREFUSED) {
    message_ = "Tarvel could not check for another Tarvel on the settings file " + settings_path_ + " (" +
               error_text(errno) + " at " + where + "), so it starts without the check.";
    return Outcome::first;
  }
  // Nobody there, or a socket left by a Tarvel that was killed.
  ::unlink(where.c_str());
  listen(where);
  return Outcome::first;
}

SingleInstance::Outcome SingleInstance::ask_running(int socket, const std::string& where) {
  send_text(socket, mode_ == Mode::window ? "show\n" : "ask\n");
  const std::string answer = line_from(socket, QDeadlineTimer(kAnswerMs));
  const QList<QByteArray> reply = QByteArray::fromStdString(answer).trimmed().split(' ');
  if (reply.size() != 2 || (reply[0] != "window" && reply[0] != "headless")) {
    message_ = "Another Tarvel seems to run on the settings file " + settings_path_ + " but does not answer. " +
               "If no Tarvel runs, remove " + where + " and start it again.";
    return Outcome::refused;
  }
  const std::string process = reply[1].toStdString();
  if (mode_ == Mode::window && reply[0] == "window") {
    message_ = "Tarvel already runs on the settings file " + settings_path_ + " (process " + process +
               "); its window is brought to the front.";
    return Outcome::handed_over;
  }
  message_ = "Tarvel already runs " + described_mode(reply[0]) + " on the settings file " + settings_path_ +
             " (process " + process + "), and two would fight over the serial port. Stop that one first, or " +
             "give this one a settings file of its own with --config FILE.";
  return Outcome::refused;
}

void SingleInstance::listen(const std::string& path) {
  const auto refused = [&](int error) {
    message_ = "Tarvel could not make its socket " + path + " (" + error_text(error) +
               "), so a second Tarvel on the settings file " + settings_path_ + " would not be noticed.";
  };
  sockaddr_un address{};
  if (!address_of(path, address)) return refused(ENAMETOOLONG);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return refused(errno);
  // Only this user may ask: nobody can connect before listen(), and by then
  // the socket is the user's alone.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 16) != 0) {
    const int error = errno;
    ::close(fd);
    return refused(error);
  }
  server_ = fd;
  server_path_ = path;
  server_notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  connect(server_notifier_.get(), &QSocketNotifier::activated, this, [this] {
    for (int asker; (asker = ::accept4(server_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) answer(asker);
  });
}

void SingleInstance::answer(int socket) {
  new Asker(
      socket,
      [this, socket](const std::string& request) {
        const char* mode = mode_ == Mode::window ? "window " : "headless ";
        send_text(socket, mode + std::to_string(::getpid()) + "\n");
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
