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

// Passing notices that need no answer: a line on standard error, and a tray
// message where a tray icon is shown.
class Notifier {
 public:
  virtual ~Notifier() = default;
  // Something went wrong: shown with a warning icon where notices have one.
  virtual void notice(const std::string& text) = 0;
  // Something that failed works again: shown as information, not as a
  // warning.
  virtual void notice_recovery(const std::string& text) { notice(text); }
};

// Lines a user can read later, each with the time: what was done to the
// clock, the port, the feeds. On standard error, which the journal keeps
// when Tarvel runs as a service.
class Log {
 public:
  virtual ~Log() = default;
  virtual void line(const std::string& text) = 0;
};

}  // namespace tarvel
