#pragma once
// The system beep and the modal warning box titled "Tarvel" with one OK button.
#include <string>

namespace tarvel {

class Alerts {
 public:
  virtual ~Alerts() = default;
  virtual void beep() = 0;
  // Returns when the user has closed the box.
  virtual void warning(const std::string& text) = 0;
};

// How much a notice or a log line matters, in the syslog's numbers, which
// the journal keeps with each line ("journalctl -p warning").
enum class Priority { error = 3, warning = 4, information = 6 };

// Passing notices that need no answer: a line on standard error, and a tray
// message where a tray icon is shown.
class Notifier {
 public:
  virtual ~Notifier() = default;
  // Something went wrong.
  void notice(const std::string& text) { show(Priority::warning, text); }
  // What went wrong works again.
  void good_news(const std::string& text) { show(Priority::information, text); }

  virtual void show(Priority priority, const std::string& text) = 0;
};

// Lines a user can read later, each with the time: what was done to the
// clock, the port, the feeds. On standard error, which the journal keeps
// when Tarvel runs as a service.
class Log {
 public:
  virtual ~Log() = default;
  // What was done.
  void line(const std::string& text) { write(Priority::information, text); }
  // A failure that Tarvel works around.
  void warning(const std::string& text) { write(Priority::warning, text); }
  // A failure that stops Tarvel's work: no port, so no time.
  void error(const std::string& text) { write(Priority::error, text); }

  virtual void write(Priority priority, const std::string& text) = 0;
};

}  // namespace tarvel
