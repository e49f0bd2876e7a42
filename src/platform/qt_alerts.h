#pragma once
// The system beep and the modal warning box over Qt Widgets, and the passing
// notices on standard error.
#include <QPointer>
#include <QWidget>
#include <QString>
#include <string>

#include "core/io/alerts.h"

namespace tarvel {

// The warning box: exclamation icon, the title "Tarvel", one OK button and
// the failure's text as plain text. It is modal and centred on the parent
// widget once the window code has set one.
class QtAlerts : public Alerts {
 public:
  explicit QtAlerts(QWidget* parent = nullptr) : parent_(parent) {}
  void set_parent(QWidget* parent) { parent_ = parent; }

  void beep() override;
  void warning(const std::string& text) override;

 private:
  QPointer<QWidget> parent_;
};

// One line per notice on a descriptor (standard error unless told):
// "tarvel: <text>", with the line breaks of the text made blanks.
class StderrNotifier : public Notifier {
 public:
  explicit StderrNotifier(int descriptor = 2) : descriptor_(descriptor) {}
  void notice(const std::string& text) override;

 private:
  int descriptor_;
};

// The log on a descriptor (standard error unless told): one line each,
// "tarvel: 2026-12-16 10:00:02.013 <text>", the time local.
class StderrLog : public Log {
 public:
  explicit StderrLog(int descriptor = 2) : descriptor_(descriptor) {}
  void line(const std::string& text) override;

 private:
  int descriptor_;
};

// "tarvel: <text>\n" with every run of line breaks and the blanks around
// them made one blank.
std::string notice_line(const std::string& text);

// The text of a warning box with each path ("/dev/serial/by-id/usb-FTDI…",
// "/home/…/Tarvel.ini") kept on one line: a word joiner (U+2060, which
// shows nothing) after each slash, hyphen, underscore and dot in it, where
// a box would otherwise break its lines.
QString with_unbroken_paths(const QString& text);

// A message for a box or a tray notice. The program's own words are plain
// ASCII, device names may be UTF-8, and the texts it quotes from the boxes
// and the settings are 8-bit (Latin-1): UTF-8 where the bytes read as such,
// Latin-1 otherwise.
QString message_text(const std::string& text);

}  // namespace tarvel
