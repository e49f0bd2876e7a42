#include "program/single_instance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <algorithm>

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
long long peer_user(qintptr descriptor) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return -1;
  return credentials.uid;
}

}  // namespace

SingleInstance::SingleInstance(std::string settings_path, Mode mode)
    : settings_path_(std::move(settings_path)), mode_(mode) {}

SingleInstance::~SingleInstance() = default;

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
  QLocalSocket socket;
  socket.connectToServer(path);
  if (socket.waitForConnected(kConnectMs)) {
    if (peer_user(socket.socketDescriptor()) != static_cast<long long>(::geteuid())) {
      message_ = "The socket " + where + " belongs to another user, so Tarvel starts without checking for " +
                 "another Tarvel on the settings file " + settings_path_ + ".";
      return Outcome::first;
    }
    return ask_running(socket);
  }
  if (socket.error() != QLocalSocket::ServerNotFoundError && socket.error() != QLocalSocket::ConnectionRefusedError) {
    message_ = "Tarvel could not check for another Tarvel on the settings file " + settings_path_ + " (" +
               socket.errorString().toStdString() + " at " + where + "), so it starts without the check.";
    return Outcome::first;
  }
  // Nobody there, or a socket left by a Tarvel that was killed.
  QLocalServer::removeServer(path);
  listen(path);
  return Outcome::first;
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

void SingleInstance::listen(const QString& path) {
  server_ = std::make_unique<QLocalServer>();
  // Only this user may ask.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(path)) {
    message_ = "Tarvel could not make its socket " + path.toStdString() + " (" + server_->errorString().toStdString() +
               "), so a second Tarvel on the settings file " + settings_path_ + " would not be noticed.";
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
