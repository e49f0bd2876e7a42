#include "core/controls.h"

#include "core/failure.h"

namespace tarvel {
namespace {
const char* const kInvalidValue = "Invalid property value";
}

void Label::set_caption(std::string caption) {
  caption_ = std::move(caption);
  notify_observer();
}

void TextBox::set_text(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  notify_observer();
  if (on_change) on_change();
}

void TextBox::type(int code) {
  if (on_key_press) code = on_key_press(code);
  if (code == 0) return;
  if (code == kBackspace) {
    if (!text_.empty()) set_text(text_.substr(0, text_.size() - 1));
    return;
  }
  if (code < 32 || code > 255) return;
  if (max_length_ != 0 && text_.size() >= max_length_) return;
  set_text(text_ + static_cast<char>(static_cast<unsigned char>(code)));
}

void DropDownList::set_entries(std::vector<ListEntry> entries) {
  entries_ = std::move(entries);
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
