#pragma once
// The tray icon: filling its record, HIDE, the restore on a left-button
// release over the icon, and removing the icon at unload.
#include <cstdint>

namespace tarvel {

struct ControlPanel;

// The record's fields as the load fills them.
inline constexpr std::uint32_t kTrayRecordSize = 88;
inline constexpr std::uint32_t kTrayIconId = 1;
// NIF_MESSAGE (1) + NIF_ICON (2) + NIF_TIP (4).
inline constexpr std::uint32_t kTrayFlags = 7;
// The callback arrives as a mouse move over Picture1 (WM_MOUSEMOVE).
inline constexpr std::uint32_t kTrayCallbackMessage = 512;
// Linux has no window or icon handles to put in the record: the notification
// area is reached through the platform's tray object, which shows the program
// icon. These two fixed, non-zero ids stand in for Picture1's window and its
// picture so that the record is complete and the same in every run.
inline constexpr std::uint32_t kPicture1WindowId = 0x00000001;
inline constexpr std::uint32_t kPicture1IconId = 0x00000002;
inline constexpr const char* kTrayTip = "Velmara";

// The mouse messages that the tray reports, by their numbers; only the
// left-button release restores the window.
inline constexpr int kMouseMove = 512;       // WM_MOUSEMOVE
inline constexpr int kLeftButtonUp = 514;    // WM_LBUTTONUP
inline constexpr int kRightButtonUp = 517;   // WM_RBUTTONUP
inline constexpr int kMiddleButtonUp = 520;  // WM_MBUTTONUP

// The seven fields of the record, one call per field, in the load's order.
void fill_tray_size(ControlPanel& panel);
void fill_tray_window(ControlPanel& panel);
void fill_tray_id(ControlPanel& panel);
void fill_tray_flags(ControlPanel& panel);
void fill_tray_callback(ControlPanel& panel);
void fill_tray_icon(ControlPanel& panel);
void fill_tray_tip(ControlPanel& panel);
// Hands the icon to the notification area, which shows it now or once the
// desktop has one.
void add_tray_icon(ControlPanel& panel);

// HIDE: the window goes to the tray and Settime and Setdate are emptied. When
// no tray icon is shown at that moment the window stays, and the user is told
// once why.
void Hide_Click(ControlPanel& panel);
// The tray's callback: x_twips is the mouse message number times the screen's
// twips per pixel. A left-button release shows the window, normal, focused.
void Picture1_MouseMove(ControlPanel& panel, double x_twips);
// Removes the tray icon; nothing is saved.
void Form_Unload(ControlPanel& panel);

}  // namespace tarvel
