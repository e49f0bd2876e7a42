/*
 * Describes the control panel as constexpr data: one WindowLayout and an array of ControlRow
 * values, most of them built through small shorthands that fix the height and kind of each
 * control. find_control_row, control_table and window_layout read that static data directly, and
 * the pointers and spans they return stay valid for the whole run. focus_order is computed once,
 * on its first call, by keeping the visible rows whose kind takes the focus and sorting them by
 * tab position. The frame name constants tie each row to its container row in the same array.
 */
#include "panel/control_table.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tarvel {
namespace {

using K = ControlKind;
using A = TextAlignment;

// At 15 twips per pixel, the client area is 459 by 420 pixels at 96 dpi. Weight 700 is the bold
// face.
constexpr WindowLayout kWindow{
    .caption = "Velmara 6.0",
    .client_width = 6885,
    .client_height = 6300,
    .background = kPanelGrey,
    .font_family = "MS Sans Serif",
    .font_points = kStandardFontPoints,
    .font_weight = 700,
};

// Shorthands that keep each row of the table on one line.
constexpr ControlRow label(std::string_view name, std::string_view frame, int left, int top, int width, int height,
                           std::string_view caption, int tab, A alignment) {
  // Labels alone take an explicit height and alignment; every row built here has no tooltip.
  return {.name = name,
          .kind = K::Label,
          .container = frame,
          .left = left,
          .top = top,
          .width = width,
          .height = height,
          .caption = caption,
          .tab = tab,
          .alignment = alignment};
}

constexpr ControlRow list(std::string_view name, std::string_view frame, int left, int top, int width, int tab,
                          std::string_view tooltip) {
  // Every drop-down list is 315 twips high, whatever its width.
  return {.name = name,
          .kind = K::DropDownList,
          .container = frame,
          .left = left,
          .top = top,
          .width = width,
          .height = 315,
          .tab = tab,
          .tooltip = tooltip};
}

// A text box's length limit is the control model's.
constexpr ControlRow text_box(std::string_view name, std::string_view frame, int left, int top, int width, int tab,
                              std::string_view tooltip) {
  // Every text box is 285 twips high, 30 less than a list.
  return {.name = name,
          .kind = K::TextBox,
          .container = frame,
          .left = left,
          .top = top,
          .width = width,
          .height = 285,
          .tab = tab,
          .tooltip = tooltip};
}

constexpr ControlRow button(std::string_view name, std::string_view frame, int left, int top, int width,
                            std::string_view caption, int tab, Rgb face, std::string_view tooltip) {
  // Every button is 375 twips high; `face` colours it.
  return {.name = name,
          .kind = K::PushButton,
          .container = frame,
          .left = left,
          .top = top,
          .width = width,
          .height = 375,
          .caption = caption,
          .tab = tab,
          .face = face,
          .tooltip = tooltip};
}

// Row 0 sits at 600 twips and each further row 360 lower, so row 3 sits at 1680 inside Frame3. The
// MIN and SEC columns differ only in `left`.
constexpr ControlRow relay_list(std::string_view name, int left, int row, int tab) {
  return {.name = name,
          .kind = K::DropDownList,
          .container = "Frame3",
          .left = left,
          .top = 600 + 360 * row,
          .width = 615,
          .height = 315,
          .tab = tab,
          .background = kBlack,
          .foreground = kYellow};
}

// These must equal the `name` of the frame rows below, since `container` is matched by name.
constexpr std::string_view kOptions = "Frame2";
constexpr std::string_view kReceiver = "Frame1";
constexpr std::string_view kRelay = "Frame3";

// The element type and count are deduced from the initializers. Frames come before their contents,
// as control_table promises.
constexpr std::array kControls{
    // On the window.
    ControlRow{.name = "Timedis",
               .kind = K::Label,
               .left = 240,
               .top = 240,
               .width = 2655,
               .height = 315,
               .tab = 11,
               .background = kBlack,
               .foreground = kYellow,
               .tooltip = "Current time as received directly from the Master Clock",
               .alignment = A::Centre,
               .font_points = 9.75,
               .border = true},
    ControlRow{.name = "Image1", .kind = K::Image, .left = 5280, .top = 240, .width = 1200, .height = 900},
    button("Hide", "", 5520, 1320, 735, "HIDE", 10, kGreen, "Send Control Panel to System Tray"),
    ControlRow{.name = "Picture1",
               .kind = K::PictureBox,
               .left = 3120,
               .top = 1800,
               .width = 495,
               .height = 495,
               .tab = 20,
               .visible = false},
    ControlRow{.name = "Frame2",
               .kind = K::Frame,
               .left = 120,
               .top = 720,
               .width = 2895,
               .height = 1575,
               .caption = "Program Options",
               .tab = 12},
    ControlRow{.name = "Frame1",
               .kind = K::Frame,
               .left = 120,
               .top = 2400,
               .width = 4575,
               .height = 3615,
               .caption = "GPS Receiver Parameters",
               .tab = 15},
    ControlRow{.name = "Frame3",
               .kind = K::Frame,
               .left = 4920,
               .top = 2400,
               .width = 1815,
               .height = 3015,
               .caption = "  VR-306K Relay ",
               .tab = 23},

    // Program Options.
    label("Label2", kOptions, 480, 370, 1095, 255, "Serial Port:", 14, A::Right),
    list("CommSel", kOptions, 1680, 350, 975, 0, "Sets the Serial Port for communicating with the Master Clock"),
    label("Label3", kOptions, 120, 820, 1455, 255, "Update Period:", 13, A::Right),
    text_box("UpdateVal", kOptions, 1680, 800, 615, 1, "Number of seconds between updates.  Range is 1 to 9999"),
    ControlRow{.name = "UpdateEnable",
               .kind = K::CheckBox,
               .container = kOptions,
               .left = 240,
               .top = 1200,
               .width = 2055,
               .height = 255,
               .caption = "Enable Time Update",
               .tab = 2,
               .tooltip = "Allows the Master Clock to synchronize the Windows system clock",
               // The caption stands at the left of the box.
               .alignment = A::Right},

    // GPS Receiver Parameters.
    label("Label7", kReceiver, 720, 370, 1095, 255, "Time Zone:", 16, A::Right),
    list("TimeZone", kReceiver, 1920, 350, 1935, 3, "Sets the Time Zone offset relative to UTC"),
    label("Label8", kReceiver, 120, 820, 1695, 255, "Millisecond Offset:", 17, A::Right),
    text_box("MilliOffset", kReceiver, 1920, 800, 615, 4,
             "Allows the Master Clock to be offset from Real Time (+/- 400 milliseconds)"),
    label("Label9", kReceiver, 360, 1220, 1455, 255, "Cable Length:", 18, A::Right),
    text_box("CableDelay", kReceiver, 1920, 1200, 615, 5, "Sets the antenna cable length in Feet"),
    label("Label1", kReceiver, 360, 1620, 1455, 255, "Receiver Type:", 19, A::Right),
    list("Version", kReceiver, 1920, 1600, 1935, 6, "Set Receiver Type Here"),
    label("Label4", kReceiver, 840, 2060, 975, 255, "Set Time:", 21, A::Right),
    text_box("Settime", kReceiver, 1920, 2040, 735, 7, "HHMMSS (Disconnect antenna & cold-restart receiver first)"),
    label("Label5", kReceiver, 720, 2470, 1095, 255, "Set Date:", 22, A::Right),
    text_box("Setdate", kReceiver, 1920, 2450, 735, 8, "MMDDYY (Disconnect antenna & cold-restart receiver first)"),
    label("Label11", kReceiver, 720, 3020, 1095, 255, "Time Mode:", 36, A::Right),
    ControlRow{.name = "TimeMode",
               .kind = K::EditableList,
               .container = kReceiver,
               .left = 1920,
               .top = 3000,
               .width = 1095,
               .height = 315,
               .caption = "Combo1",
               .tab = 35},
    button("SendButton", kReceiver, 3600, 2400, 735, "SEND", 9, kCyan, "Transmits settings to the GPS Receiver"),

    // VR-306K Relay.
    label("Label6", kRelay, 240, 360, 495, 255, "MIN", 27, A::Centre),
    label("Label10", kRelay, 960, 360, 495, 255, "SEC", 28, A::Centre),
    relay_list("RlyMin(0)", 240, 0, 24),
    relay_list("RlyMin(1)", 240, 1, 29),
    relay_list("RlyMin(2)", 240, 2, 30),
    relay_list("RlyMin(3)", 240, 3, 31),
    relay_list("RlySec(0)", 960, 0, 25),
    relay_list("RlySec(1)", 960, 1, 32),
    relay_list("RlySec(2)", 960, 2, 33),
    relay_list("RlySec(3)", 960, 3, 34),
    button("SendTimes", kRelay, 240, 2400, 1335, "SEND TIMES", 26, kCyan, "Send Relay Closure Times"),
};

// With the tabs below, the order runs CommSel, UpdateVal, UpdateEnable, TimeZone, MilliOffset,
// CableDelay, Version, Settime, Setdate, SendButton, Hide, then RlyMin(0), RlySec(0), SendTimes,
// RlyMin(1) to (3), RlySec(1) to (3), and TimeMode last at 35.
std::vector<std::string_view> make_focus_order() {
  std::vector<const ControlRow*> focusable;
  for (const auto& row : kControls)
    if (takes_focus(row.kind) && row.visible) focusable.push_back(&row);
  // ranges::sort is not stable, but the focusable rows here all have different tabs, so the result
  // is always the same.
  std::ranges::sort(focusable, {}, &ControlRow::tab);
  std::vector<std::string_view> names;
  for (const auto* row : focusable) names.push_back(row->name);
  return names;
}

}  // namespace

const WindowLayout& window_layout() { return kWindow; }

std::span<const ControlRow> control_table() { return kControls; }

const ControlRow* find_control_row(std::string_view name) {
  // The projection compares only names; the first row with that name is returned.
  const auto it = std::ranges::find(kControls, name, &ControlRow::name);
  // The pointer points into the static array, so it never dangles.
  return it == kControls.end() ? nullptr : &*it;
}

bool takes_focus(ControlKind kind) {
  switch (kind) {
    case K::PushButton:
    case K::DropDownList:
    case K::EditableList:
    case K::TextBox:
    case K::CheckBox:
      // The kinds a user can type into or click take focus.
      return true;
    case K::Label:
    case K::Image:
    case K::PictureBox:
    case K::Frame:
      return false;
  }
  // Reached only for a value outside the enumeration.
  return false;
}

std::span<const std::string_view> focus_order() {
  // Built on the first call and kept; the span returned points into this static vector.
  static const std::vector<std::string_view> order = make_focus_order();
  return order;
}

}  // namespace tarvel
