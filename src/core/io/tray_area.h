#pragma once
// The notification area of the desktop, where the tray icon is shown.
#include "core/tray_record.h"

namespace tarvel {

class TrayArea {
 public:
  virtual ~TrayArea() = default;
  // Whether the desktop has a notification area that can show the icon.
  virtual bool available() const = 0;
  // Shows the record's icon with its tip; false when it could not be shown.
  virtual bool add(const TrayIconRecord& record) = 0;
  virtual void remove(const TrayIconRecord& record) = 0;
};

}  // namespace tarvel
