#include "program/single_instance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "os/stderr_lines.h"

namespace tarvel {
namespace {

// Long enough for a Tarvel busy starting on a slow machine, short enough
// that a second start never seems to hang.
constexpr int kConnectMs = 1000;
constexpr int kConnectStepMs = 20;
constexpr int kAnswerMs = 1500;

std::string described_mode(const QByteArray& mode) { return mode == "window" ? "with a window" : "without a window"; }

// The user the other end of a connected local socket runs as, or -1.
long long peer_user(qintptr descriptor) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return -1;
  return credentials.uid;
}

}  // namespace

SingleInstance::SingleInstance(InstanceLock& lock, Mode mode)
    : lock_(lock), settings_path_(lock.settings_path()), mode_(mode) {}

SingleInstance::~SingleInstance() = default;

SingleInstance::Outcome SingleInstance::claim() {
  if (!lock_.refusal().empty()) {
    message_ = lock_.refusal();
    return Outcome::refused;
  }
  message_ = lock_.notice();
  const QString path = QString::fromStdString(lock_.socket_path());
  // The one that holds the lock may be starting (not listening yet) or
  // ending (its lock about to go): keep trying both for a while.
  QDeadlineTimer deadline(kConnectMs);
  for (;;) {
    if (lock_.try_again()) {
      // Any socket there was left by a Tarvel that was killed.
      QLocalServer::removeServer(path);
      listen(path);
      return Outcome::first;
    }
    QLocalSocket socket;
    socket.connectToServer(path);
    if (socket.waitForConnected(kConnectStepMs)) {
      if (peer_user(socket.socketDescriptor()) != static_cast<long long>(::geteuid())) {
        message_ = "The socket " + lock_.socket_path() + " belongs to another user, so Tarvel does not start on " +
                   "the settings file " + settings_path_ + ". Remove it and start Tarvel again.";
        return Outcome::refused;
      }
      return ask_running(socket);
    }
    if (deadline.hasExpired()) {
      message_ = "Another Tarvel holds the lock " + lock_.lock_path() + " on the settings file " + settings_path_ +
                 " but does not answer at " + lock_.socket_path() + ". Stop it first (fuser -v " + lock_.lock_path() +
                 " shows which process it is).";
      return Outcome::refused;
    }
    QThread::msleep(kConnectStepMs);
  }
}

SingleInstance::Outcome SingleInstance::ask_running(QLocalSocket& socket) {
  socket.write(mode_ == Mode::window ? "show\n" : "ask\n");
  QDeadlineTimer deadline(kAnswerMs);
  while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired())
    socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
  const QList<QByteArray> reply = socket.readLine().trimmed().split(' ');
  const std::string where = socket.fullServerName().toStdString();
  socket.abort();
  if (reply.size() != 2 || (reply[0] != "window" && reply[0] != "headless")) {
    message_ = "Another Tarvel runs on the settings file " + settings_path_ + " but does not answer at " + where +
               ". Stop it first (fuser -v " + lock_.lock_path() + " shows which process it is).";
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

void SingleInstance::listen(const QString& path) {
  server_ = std::make_unique<QLocalServer>();
  // Only this user may ask.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(path)) {
    message_ = "Tarvel could not make its socket " + path.toStdString() + " (" + server_->errorString().toStdString() +
               "), so a second start with a window on the settings file " + settings_path_ +
               " cannot bring this one's window forward; it is still refused.";
    server_.reset();
    return;
  }
  connect(server_.get(), &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) answer(socket);
  });
}

void SingleInstance::answer(QLocalSocket* socket) {
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  // One that says nothing is let go.
  QTimer::singleShot(kAnswerMs, socket, [socket] { socket->abort(); });
  auto serve = [this, socket] {
    if (!socket->canReadLine()) return;
    const QByteArray request = socket->readLine().trimmed();
    const char* mode = mode_ == Mode::window ? "window " : "headless ";
    socket->write(mode + QByteArray::number(static_cast<qint64>(::getpid())) + '\n');
    socket->flush();
    if (request == "show" && mode_ == Mode::window && on_show_asked) on_show_asked();
  };
  connect(socket, &QLocalSocket::readyRead, this, serve);
  serve();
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
