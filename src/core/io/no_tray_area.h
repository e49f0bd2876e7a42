#pragma once
// A desktop without a notification area, or a run without a desktop: the
// icon is never shown, so HIDE keeps the window.
#include <string>

#include "core/io/tray_area.h"

namespace tarvel {

class NoTrayArea : public TrayArea {
 public:
  bool available() const override { return false; }
  void add(const TrayIconRecord&) override {}
  void remove(const TrayIconRecord&) override {}
  bool shown() const override { return false; }
  void set_state_line(const std::string&) override {}
};

}  // namespace tarvel
