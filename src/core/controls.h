#pragma once
// A headless model of the window's controls. Values set from code raise the
// control's event at once, inside the call that set them:
//   - a list raises Click at every set of an entry's index, even the current
//     one; -1 clears the selection and raises nothing;
//   - a text box raises Change when the new text differs from the old;
//   - a check box raises Click when its value changes.
// Every change of what a control shows is reported to its observer, so that a
// real widget can follow it without raising a second event.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tarvel {

class Control {
 public:
  virtual ~Control() = default;
  using Observer = std::function<void()>;
  void set_observer(Observer observer) { observer_ = std::move(observer); }

 protected:
  void notify_observer() const {
    if (observer_) observer_();
  }

 private:
  Observer observer_;
};

class Label : public Control {
 public:
  const std::string& caption() const { return caption_; }
  void set_caption(std::string caption);
  // Why the caption is not live (no frame has come for a while), or empty
  // while it is: the label then shows its caption dimmed, and the note.
  const std::string& stale_note() const { return stale_note_; }
  void set_stale_note(std::string note);

  // What the user's double-click raises.
  void double_click() const {
    if (on_double_click) on_double_click();
  }
  std::function<void()> on_double_click;

 private:
  std::string caption_;
  std::string stale_note_;
};

// Character codes that the key filters and the text box know.
inline constexpr int kBackspace = 8;
inline constexpr int kEscape = 27;
inline constexpr int kDelete = 127;

// What typing one character did.
enum class Typed {
  // The KeyPress hook dropped it: nothing happens, not even a sound.
  dropped,
  // The box typed it: inserted, deleted by backspace, or refused at the
  // length limit.
  typed,
  // A control character the box does not type (Esc, Enter, the copy and
  // paste shortcuts): what it does is the widget's own editing.
  not_typed,
};

class TextBox : public Control {
 public:
  // max_length limits typing only (0 for none); text set from code or pasted
  // is taken whole.
  explicit TextBox(std::size_t max_length = 0) : max_length_(max_length) {}

  const std::string& text() const { return text_; }
  std::size_t max_length() const { return max_length_; }

  // Sets the text as the program or a paste does; raises Change when it
  // differs. The caret goes to the end.
  void set_text(std::string text);

  // Where typing acts: the selected characters, or the caret when the length
  // is 0. Clamped to the text.
  void select(std::size_t start, std::size_t length);
  std::size_t selection_start() const { return selection_start_; }
  std::size_t selection_length() const { return selection_length_; }

  // One typed character, as the keyboard or an input method delivers it.
  // The KeyPress hook sees the code first and may replace it by 0 (dropped).
  // A character from 32 to 255 (but DEL) replaces the selection, unless the
  // text would grow past the length limit; backspace deletes the selection
  // or the character before the caret.
  Typed type(int code);

  // The KeyPress hook: returns the code to let through, or 0 to drop it.
  std::function<int(int)> on_key_press;
  std::function<void()> on_change;

 private:
  void replace_selection(const std::string& with);

  std::size_t max_length_;
  std::string text_;
  std::size_t selection_start_ = 0;
  std::size_t selection_length_ = 0;
};

struct ListEntry {
  std::string text;
  int item_data = 0;
};

class DropDownList : public Control {
 public:
  void set_entries(std::vector<ListEntry> entries);
  const std::vector<ListEntry>& entries() const { return entries_; }

  // -1 when no entry is selected.
  int list_index() const { return list_index_; }

  // Selects an entry and raises Click, even when it is already selected.
  // -1 clears the selection and raises nothing. Any other index outside the
  // list is refused with a Failure, and nothing changes.
  void set_list_index(int index);

  // The item data of the entry at `index`; a Failure when there is none.
  int item_data(int index) const;

  std::function<void()> on_click;

 protected:
  virtual void selection_changed() {}

 private:
  std::vector<ListEntry> entries_;
  int list_index_ = -1;
};

// The one list with a text field of its own. Choosing an entry shows the
// entry's text; typing in the field leaves no entry selected.
class EditableList : public DropDownList {
 public:
  const std::string& text() const { return text_; }
  // What typing into the field does: the text changes, the selection goes,
  // and no event is raised.
  void set_text(std::string text);

 protected:
  void selection_changed() override;

 private:
  std::string text_;
};

// A push button: its Click is what the user's press raises.
class CommandButton : public Control {
 public:
  void click() const {
    if (on_click) on_click();
  }
  std::function<void()> on_click;
};

// The hidden picture box through which the tray's mouse events arrive, with
// the horizontal position in twips.
class PictureBox : public Control {
 public:
  void mouse_move(double x_twips) const {
    if (on_mouse_move) on_mouse_move(x_twips);
  }
  std::function<void(double x_twips)> on_mouse_move;
};

class CheckBox : public Control {
 public:
  // 0 unticked, 1 ticked, 2 greyed.
  int value() const { return value_; }
  // Raises Click when the value changes; a value other than 0, 1 or 2 is
  // refused with a Failure.
  void set_value(int value);

  std::function<void()> on_click;

 private:
  int value_ = 0;
};

}  // namespace tarvel
