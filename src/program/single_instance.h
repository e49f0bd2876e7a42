#pragma once
// One Tarvel per user and settings file. The first start listens on a local
// socket named after the user and the settings file. A later start with a
// window asks that one to show its window, as a click on the tray icon
// would, and ends; a start without a window (--headless) on settings that
// another Tarvel runs on is refused, since the two would fight over the port
// and the settings. Either is decided before the later start has touched the
// port or the settings file, and within about a second: a running Tarvel
// that does not answer by then counts as being in the way.
//
// The socket lives in $XDG_RUNTIME_DIR, which only the user can enter (in
// /tmp, with the user's number in its name, when that is not set). A socket
// left by a Tarvel that was killed is found dead (nobody accepts) and made
// anew. A small lock file beside it keeps two starts at the same moment from
// both taking the socket. The socket is a plain Unix socket: Qt Network would
// cost every start its libraries for this one line of talk.
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvel {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Mode { window, headless };
  enum class Outcome {
    first,        // no other Tarvel on these settings: go on (this one answers later starts)
    handed_over,  // the running Tarvel shows its window: end with status 0
    refused,      // another Tarvel is in the way: end with status 1
  };

  // Needs the application object; nothing is done until claim().
  SingleInstance(std::string settings_path, Mode mode);
  ~SingleInstance() override;

  Outcome claim();
  // What to tell the user about the outcome ("" when there is nothing to
  // say): why this start ends, or why it goes on without the check.
  const std::string& message() const { return message_; }

  // Raised in the running Tarvel when a later start with a window asked it
  // to show its window.
  std::function<void()> on_show_asked;

  // The socket for that settings file and this user.
  static QString socket_path(const std::string& settings_path);

 private:
  Outcome ask_running(int socket, const std::string& where);
  void listen(const std::string& path);
  void answer(int socket);

  std::string settings_path_;
  Mode mode_;
  std::string message_;
  // The socket this Tarvel answers on, and its path, removed at the end.
  int server_ = -1;
  std::string server_path_;
  std::unique_ptr<QSocketNotifier> server_notifier_;
};

// Claims the settings for this start and tells on standard error what there
// is to tell; the status to end with when this start ends here.
std::optional<int> ends_here(SingleInstance& instance);

}  // namespace tarvel
