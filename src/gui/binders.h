#pragma once
// Generic ties between a real widget and its control in the model, both ways.
//   - What the user does raises the model's events: typing passes each
//     character code through the model's KeyPress hook first, then the new
//     text goes to the model; choosing a list entry (mouse, arrow keys or the
//     first letter) sets the model's list index, which raises Click every
//     time; ticking the box sets its value.
//   - What the program sets in the model shows in the widget without
//     raising a second event.
// The widgets hold no handler logic: they only forward to the model.
#include <QColor>
#include <QString>
#include <functional>
#include <string>
#include <string_view>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace tarvel {

class CheckBox;
class CommandButton;
class DropDownList;
class EditableList;
class Label;
class TextBox;

// The model's texts are single-byte characters, one per code 0 to 255, as the
// widgets show them (Latin-1, as core/utf8.h has it).
QString to_widget(std::string_view text);

void bind_text_box(QLineEdit& widget, TextBox& model);
void bind_list(QComboBox& widget, DropDownList& model);
void bind_editable_list(QComboBox& widget, EditableList& model);
void bind_check_box(QCheckBox& widget, CheckBox& model);
// A label shows a new caption at once, then at most once in this many
// milliseconds, always ending on the latest caption; a double-click with the
// left button raises its DoubleClick.
inline constexpr int kCaptionRepaintMs = 250;
void bind_label(QLabel& widget, Label& model);
// How a label draws a caption that is not live.
inline const QColor kStaleCaptionColour{128, 128, 128};
void bind_button(QAbstractButton& widget, const CommandButton& model);

// Where a failure that escaped a handler raised by the user is told, since it
// cannot cross the event loop. Standard error unless set (or set empty).
void set_unhandled_failure_sink(std::function<void(const std::string&)> sink);

}  // namespace tarvel
