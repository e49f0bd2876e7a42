#pragma once
// One Tarvel per settings file: the hand-over between a later start and the
// one that runs. The lock (instance_lock.h) decides which runs; the one that
// holds it listens on a local socket beside the lock. A later start with a
// window asks that one to show its window where it stands, as a click on
// the tray icon would, and ends; a start without a window (--headless) on
// settings that another Tarvel runs on is refused, since the two would
// fight over the port and the settings. Either is decided before the later
// start has touched the port or the settings file, and within about two
// seconds: a Tarvel that holds the lock and does not answer by then counts
// as being in the way.
//
// The hand-over is a plain Unix stream socket watched by a QSocketNotifier:
// Qt Network's QLocalServer would load its libraries into every start for
// this one line of talk.
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "program/instance_lock.h"

class QSocketNotifier;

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

  // Needs the application object; nothing is done until claim(). The lock
  // stays the caller's, and outlives this.
  SingleInstance(InstanceLock& lock, Mode mode);
  ~SingleInstance() override;

  Outcome claim();
  // What to tell the user about the outcome ("" when there is nothing to
  // say): why this start ends, or where it keeps its lock instead.
  const std::string& message() const { return message_; }

  // Raised in the running Tarvel when a later start with a window asked it
  // to show its window.
  std::function<void()> on_show_asked;

 private:
  Outcome ask_running(int socket);
  void listen(const std::string& path);
  void take_askers();
  void answer(int socket);

  InstanceLock& lock_;
  std::string settings_path_;
  Mode mode_;
  std::string message_;
  // The socket this Tarvel answers on (removed at the end), and its watch.
  int server_ = -1;
  std::string server_path_;
  std::unique_ptr<QSocketNotifier> server_notifier_;
};

// Claims the settings for this start and tells on standard error what there
// is to tell; the status to end with when this start ends here.
std::optional<int> ends_here(SingleInstance& instance);

}  // namespace tarvel
