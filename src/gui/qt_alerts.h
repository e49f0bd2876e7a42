#pragma once
// The system beep and the modal warning box over Qt Widgets, and the texts
// they show.
#include <QPointer>
#include <QString>
#include <QWidget>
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

// The text of a warning box with each path ("/dev/serial/by-id/usb-FTDI…",
// "/home/…/Tarvel.ini") kept on one line: a word joiner (U+2060, which
// shows nothing) after each slash, hyphen, underscore and dot in it, where
// a box would otherwise break its lines.
QString with_unbroken_paths(const QString& text);

// A message for a box or a tray notice, read as message_utf8 reads it.
QString message_text(const std::string& text);

}  // namespace tarvel
