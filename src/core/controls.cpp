/*
 * A headless model of the window's controls: each setter stores the value, reports the change to
 * the observer, then raises the control's event. TextBox::type is the one path for keyboard input.
 * It passes the code through the KeyPress hook, then edits the text through replace_selection and
 * set_text, so typing raises Change the same way a set from code does. DropDownList calls
 * selection_changed before notifying, so EditableList's text is already updated when the observer
 * reads it.
 */
#include "core/controls.h"

#include <algorithm>

#include "core/failure.h"

namespace tarvel {
namespace {
const char* const kInvalidValue = "Invalid property value";
}

void Label::set_caption(std::string caption) {
  caption_ = std::move(caption);
  // Notifies even when the caption is unchanged.
  notify_observer();
}

void Label::set_stale_note(std::string note) {
  if (note == stale_note_) return;
  stale_note_ = std::move(note);
  notify_observer();
}

void TextBox::set_text(std::string text) {
  // The caret moves to the end even when the text is unchanged and nothing is raised.
  selection_start_ = text.size();
  selection_length_ = 0;
  if (text == text_) return;
  text_ = std::move(text);
  notify_observer();
  if (on_change) on_change();
}

void TextBox::select(std::size_t start, std::size_t length) {
  selection_start_ = std::min(start, text_.size());
  // Clamped to the text: with "abc", select(5, 2) gives start 3 and length 0.
  selection_length_ = std::min(length, text_.size() - selection_start_);
}

void TextBox::replace_selection(const std::string& with) {
  std::string text = text_;
  text.replace(selection_start_, selection_length_, with);
  const std::size_t caret = selection_start_ + with.size();
  const std::string typed = text;
  // The Change handler may run inside this call and write another text.
  set_text(std::move(text));
  // The caret stands after what was typed, unless the Change handler wrote
  // another text (which leaves it at the end).
  if (text_ != typed) return;
  select(caret, 0);
  // Needed even when set_text raised nothing, for example when a selected character is retyped
  // unchanged, because the caret still moved.
  notify_observer();
}

Typed TextBox::type(int code) {
  if (on_key_press) code = on_key_press(code);
  if (code == 0) return Typed::dropped;
  if (code == kBackspace) {
    // At caret 0 with nothing selected, backspace deletes nothing but still counts as typed.
    if (selection_length_ == 0 && selection_start_ > 0) select(selection_start_ - 1, 1);
    if (selection_length_ > 0) replace_selection("");
    return Typed::typed;
  }
  if (code < 32 || code > 255 || code == kDelete) return Typed::not_typed;
  // With a limit of 5 and "abcde": with no selection, 5-0+1 exceeds 5 and the character is
  // refused; with one character selected, 5-1+1 fits.
  if (max_length_ != 0 && text_.size() - selection_length_ + 1 > max_length_) return Typed::typed;
  // Codes 128..255 become the single byte of that value.
  replace_selection(std::string(1, static_cast<char>(static_cast<unsigned char>(code))));
  return Typed::typed;
}

void DropDownList::set_entries(std::vector<ListEntry> entries) {
  entries_ = std::move(entries);
  // New entries leave nothing selected and raise no Click.
  list_index_ = -1;
  selection_changed();
  notify_observer();
}

void DropDownList::set_list_index(int index) {
  if (index == -1) {
    list_index_ = -1;
    selection_changed();
    notify_observer();
    return;
  }
  if (index < 0 || index >= static_cast<int>(entries_.size())) throw Failure(kInvalidValue);
  list_index_ = index;
  selection_changed();
  notify_observer();
  if (on_click) on_click();
}

int DropDownList::item_data(int index) const {
  if (index < 0 || index >= static_cast<int>(entries_.size())) throw Failure(kInvalidValue);
  return entries_[static_cast<std::size_t>(index)].item_data;
}

void EditableList::set_text(std::string text) {
  text_ = std::move(text);
  // The -1 path leaves text_ as set, because selection_changed copies an entry's text only for an
  // index of 0 or more.
  DropDownList::set_list_index(-1);
}

void EditableList::selection_changed() {
  if (list_index() >= 0) text_ = entries()[static_cast<std::size_t>(list_index())].text;
}

void CheckBox::set_value(int value) {
  if (value < 0 || value > 2) throw Failure(kInvalidValue);
  if (value == value_) return;
  value_ = value;
  notify_observer();
  if (on_click) on_click();
}

}  // namespace tarvel
