#pragma once
// The notification area of the desktop, where the tray icon is shown.
#include <string>

#include "core/tray_record.h"

namespace tarvel {

class TrayArea {
 public:
  virtual ~TrayArea() = default;
  // Whether the desktop has a notification area now.
  virtual bool available() const = 0;
  // Shows the record's icon with its tip: at once, or as soon as the desktop
  // has a notification area (one that starts after the program, as a panel
  // started at login may).
  virtual void add(const TrayIconRecord& record) = 0;
  virtual void remove(const TrayIconRecord& record) = 0;
  // Whether the icon is shown now: added, not removed, and in a notification
  // area that is there now.
  virtual bool shown() const = 0;
  // A second line for the tip, after "Velmara" (what is wrong with the
  // frames), or the empty text for none.
  virtual void set_state_line(const std::string& line) = 0;
};

}  // namespace tarvel
