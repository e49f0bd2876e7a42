#pragma once
// The control panel window as data: every control with its kind, container,
// place and size in twips, caption, focus position, colours and tooltip.
// The typing limits of the text boxes are the control model's. The Qt window is built from this table and the tests
// check the built window against it; nothing here knows Qt.
#include <optional>
#include <span>
#include <string_view>

namespace tarvel {

enum class ControlKind {
  Label,
  Image,
  PushButton,
  PictureBox,
  Frame,
  DropDownList,  // not editable
  EditableList,  // a drop-down list with a text field of its own
  TextBox,
  CheckBox,
};

enum class TextAlignment { Left, Right, Centre };

struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
  friend constexpr bool operator==(Rgb, Rgb) = default;
};

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kYellow{255, 255, 0};
inline constexpr Rgb kCyan{0, 255, 255};
inline constexpr Rgb kGreen{0, 255, 0};
inline constexpr Rgb kPanelGrey{192, 192, 192};

inline constexpr int kNoTab = -1;
inline constexpr double kStandardFontPoints = 8.25;

struct ControlRow {
  // The control's name; members of a control array carry their index: "RlyMin(2)".
  std::string_view name{};
  ControlKind kind = ControlKind::Label;
  // The frame the control sits in, or empty for the window's client area.
  std::string_view container{};
  // Twips from the inner top-left corner of the container.
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  // Caption of a label, button, check box or frame; the starting text of the
  // editable list.
  std::string_view caption{};
  // Position in the window's tab order (kNoTab for none). Labels, frames and
  // pictures have a position but never take the focus.
  int tab = kNoTab;
  std::optional<Rgb> background{};
  std::optional<Rgb> foreground{};
  // Face colour of a push button.
  std::optional<Rgb> face{};
  std::string_view tooltip{};
  TextAlignment alignment = TextAlignment::Left;
  double font_points = kStandardFontPoints;
  // A single-line border around a label.
  bool border = false;
  // Picture1 is never shown.
  bool visible = true;
};

struct WindowLayout {
  std::string_view caption;
  int client_width;   // twips
  int client_height;  // twips
  Rgb background;
  // The face the window's controls are drawn in, bold.
  std::string_view font_family;
  double font_points;
  int font_weight;
};

inline constexpr int kTwipsPerPixelAt96Dpi = 15;

const WindowLayout& window_layout();

// Every control of the window, containers before what they contain.
std::span<const ControlRow> control_table();

// The control of that name, or nullptr.
const ControlRow* find_control_row(std::string_view name);

// Whether a control of this kind takes the keyboard focus.
bool takes_focus(ControlKind kind);

// The names of the controls that take the focus, in tab order.
std::span<const std::string_view> focus_order();

}  // namespace tarvel
