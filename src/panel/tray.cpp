#include "panel/tray.h"

#include <cmath>
#include <cstring>

#include "core/control_panel.h"
#include "core/failure.h"
#include "core/number_reading.h"
#include "panel/control_table.h"

namespace tarvel {
namespace {

std::string why_no_tray(const ControlPanel& panel) {
  if (!panel.io.tray.available()) {
    return "The window stays open: this desktop has no notification area, so there would be no "
           "tray icon to bring a hidden window back from.";
  }
  return "The window stays open: Tarvel's tray icon could not be shown, so there would be no way "
         "to bring a hidden window back.";
}

}  // namespace

void fill_tray_size(ControlPanel& panel) { panel.TrayIcon.cbSize = kTrayRecordSize; }
void fill_tray_window(ControlPanel& panel) { panel.TrayIcon.hWnd = kPicture1WindowId; }
void fill_tray_id(ControlPanel& panel) { panel.TrayIcon.uID = kTrayIconId; }
void fill_tray_flags(ControlPanel& panel) { panel.TrayIcon.uFlags = kTrayFlags; }
void fill_tray_callback(ControlPanel& panel) { panel.TrayIcon.uCallbackMessage = kTrayCallbackMessage; }
void fill_tray_icon(ControlPanel& panel) { panel.TrayIcon.hIcon = kPicture1IconId; }

void fill_tray_tip(ControlPanel& panel) {
  // "Velmara", one NUL, blanks to the end of the 64-character field.
  auto& tip = panel.TrayIcon.szTip;
  tip.fill(' ');
  const std::size_t length = std::strlen(kTrayTip);
  std::memcpy(tip.data(), kTrayTip, length);
  tip[length] = '\0';
}

void add_tray_icon(ControlPanel& panel) { panel.io.tray.add(panel.TrayIcon); }

void Hide_Click(ControlPanel& panel) {
  // Without a tray icon a hidden window could never be shown again: it has no
  // task-bar button and no minimise button. Asked now rather than at load:
  // a panel started at login after the program shows the icon later.
  if (!panel.io.tray.shown()) {
    if (panel.tray_failures.first("hide", panel.io.clock.monotonic_now())) panel.io.alerts.warning(why_no_tray(panel));
    return;
  }
  panel.io.window.set_visible(false);
  panel.controls.Settime.set_text("");
  panel.controls.Setdate.set_text("");
}

void Picture1_MouseMove(ControlPanel& panel, double x_twips) {
  // The mouse message number comes back by dividing by the screen's own
  // ratio, so the restore works at any display scale, not only at 15 twips
  // a pixel.
  double twips_per_pixel = panel.io.window.twips_per_pixel();
  if (!(twips_per_pixel > 0.0) || !std::isfinite(twips_per_pixel)) twips_per_pixel = kTwipsPerPixelAt96Dpi;
  const double message = round_half_even(x_twips / twips_per_pixel);
  if (message != kLeftButtonUp) return;
  panel.io.window.set_visible(true);
  panel.io.window.show_normal();
  panel.io.window.take_focus();
}

void Form_Unload(ControlPanel& panel) {
  // Removed with the record as the load filled it; the unload always goes on.
  try {
    panel.io.tray.remove(panel.TrayIcon);
  } catch (const Failure&) {
  }
}

}  // namespace tarvel
