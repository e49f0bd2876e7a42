#include "gui/binders.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <exception>
#include <optional>
#include <utility>

#include "core/controls.h"
#include "gui/qt_alerts.h"
#include "os/stderr_lines.h"

namespace tarvel {
namespace {

void to_standard_error(const std::string& text) { StderrNotifier().notice(text); }

std::function<void(const std::string&)>& failure_sink() {
  static std::function<void(const std::string&)> sink = to_standard_error;
  return sink;
}

// Runs what a user action raises; a failure must not cross Qt's event loop.
template <typename Action>
void guarded(Action&& action) {
  try {
    std::forward<Action>(action)();
  } catch (const std::exception& failure) {
    failure_sink()(failure.what());
  }
}

std::string to_model(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Hands each typed character of a text box to the model, which decides what
// it does (its KeyPress hook, backspace, the length limit); the box then
// shows what the model holds. Text committed by an input method (compose,
// dead keys, IBus, Fcitx) is typed the same way, character by character.
class TypingHook : public QObject {
 public:
  TypingHook(QLineEdit& widget, TextBox& model) : QObject(&widget), widget_(widget), model_(model) {}

  // Shows what the model holds. The caret follows the model after typing;
  // after other edits it stays where the user has it.
  void show() {
    const QString text = to_widget(model_.text());
    const QSignalBlocker quiet(&widget_);
    if (widget_.text() == text && !typing_) return;
    if (widget_.text() != text) widget_.setText(text);
    const int start = static_cast<int>(model_.selection_start());
    const int length = static_cast<int>(model_.selection_length());
    if (length > 0) widget_.setSelection(start, length);
    else widget_.setCursorPosition(start);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &widget_) return false;
    if (event->type() == QEvent::KeyPress) return key_press(*static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::InputMethod) return input_method(*static_cast<QInputMethodEvent*>(event));
    return false;
  }

 private:
  bool key_press(const QKeyEvent& key) {
    // Tab moves the focus; the window handles it before any box sees it.
    if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) return false;
    // Arrows, Home and Delete edit the box without being characters; X11
    // gives Delete the text DEL (127) all the same.
    if (key.key() == Qt::Key_Delete) return false;
    QString typed = key.text();
    // Ctrl and a letter is the control character it stands for (Ctrl+V is
    // 22), whatever text the platform gives with it.
    if ((key.modifiers() & Qt::ControlModifier) && key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z)
      typed = QChar(key.key() - Qt::Key_A + 1);
    if (typed.isEmpty()) return false;
    // A control character that the box does not type (the copy and paste
    // shortcuts of a box without filter, Enter, Esc) is the box's own.
    return type(typed) != Typed::not_typed;
  }

  bool input_method(const QInputMethodEvent& event) {
    if (event.commitString().isEmpty()) return false;  // composing goes on as usual
    type(event.commitString());
    // What the input method still composes is shown, without the committed text.
    QInputMethodEvent rest(event.preeditString(), event.attributes());
    QCoreApplication::sendEvent(&widget_, &rest);
    return true;
  }

  // Types each character at the widget's selection; returns what the last did.
  Typed type(const QString& text) {
    Typed last = Typed::dropped;
    typing_ = true;
    guarded([&] {
      for (const QChar ch : text) {
        model_.select(static_cast<std::size_t>(selection_start()),
                      static_cast<std::size_t>(widget_.selectedText().size()));
        // A character outside the single-byte set cannot be held by the box.
        last = ch.unicode() > 255 ? Typed::dropped : model_.type(ch.unicode());
      }
    });
    typing_ = false;
    return last;
  }

  int selection_start() const {
    return widget_.hasSelectedText() ? widget_.selectionStart() : widget_.cursorPosition();
  }

  QLineEdit& widget_;
  TextBox& model_;
  bool typing_ = false;
};

// The keys of the editable list's field: Enter does not choose an entry by
// its text (only choosing from the list raises Click), and while the field
// holds typed text, with no entry chosen, the first arrow key chooses the
// first entry, as Down already does and Up otherwise would not.
class EditableListKeys : public QObject {
 public:
  EditableListKeys(QObject* parent, EditableList& model) : QObject(parent), model_(model) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return true;
    const bool arrow = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
    if (!arrow || key->modifiers() != Qt::NoModifier || model_.list_index() >= 0 || model_.entries().empty())
      return false;
    guarded([&] { model_.set_list_index(0); });
    return true;
  }

 private:
  EditableList& model_;
};

// A double-click on a label raises the model's DoubleClick.
class DoubleClickHook : public QObject {
 public:
  DoubleClickHook(QLabel& widget, const Label& model) : QObject(&widget), model_(model) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonDblClick) return false;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
    guarded([&] { model_.double_click(); });
    return true;
  }

 private:
  const Label& model_;
};

void show_entries(QComboBox& widget, const DropDownList& model) {
  const auto& entries = model.entries();
  bool same = widget.count() == static_cast<int>(entries.size());
  for (int i = 0; same && i < widget.count(); ++i)
    same = widget.itemText(i) == to_widget(entries[static_cast<std::size_t>(i)].text);
  if (same) return;
  widget.clear();
  for (const auto& entry : entries) widget.addItem(to_widget(entry.text), entry.item_data);
}

}  // namespace

QString to_widget(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

void set_unhandled_failure_sink(std::function<void(const std::string&)> sink) {
  failure_sink() = sink ? std::move(sink) : to_standard_error;
}

void bind_text_box(QLineEdit& widget, TextBox& model) {
  // The model keeps the length limit; text set by the program or pasted goes
  // in whole.
  widget.setMaxLength(32767);
  auto* hook = new TypingHook(widget, model);
  widget.installEventFilter(hook);
  // Editing that is not typing (paste, cut, Delete, undo) changes the text as
  // a whole.
  QObject::connect(&widget, &QLineEdit::textEdited, &widget,
                   [&model](const QString& text) { guarded([&] { model.set_text(to_model(text)); }); });
  const QPointer<TypingHook> shown(hook);
  model.set_observer([shown] {
    if (shown) shown->show();
  });
  widget.setText(to_widget(model.text()));
}

void bind_list(QComboBox& widget, DropDownList& model) {
  QObject::connect(&widget, &QComboBox::activated, &widget,
                   [&model](int index) { guarded([&] { model.set_list_index(index); }); });
  const QPointer<QComboBox> shown(&widget);
  auto follow = [shown, &model] {
    if (!shown) return;
    const QSignalBlocker quiet(shown.data());
    show_entries(*shown, model);
    if (shown->currentIndex() != model.list_index()) shown->setCurrentIndex(model.list_index());
  };
  model.set_observer(follow);
  follow();
}

void bind_editable_list(QComboBox& widget, EditableList& model) {
  widget.setEditable(true);
  widget.setInsertPolicy(QComboBox::NoInsert);
  widget.setCompleter(nullptr);  // typing shows what is typed, nothing more
  widget.lineEdit()->installEventFilter(new EditableListKeys(widget.lineEdit(), model));
  QObject::connect(&widget, &QComboBox::activated, &widget,
                   [&model](int index) { guarded([&] { model.set_list_index(index); }); });
  QObject::connect(widget.lineEdit(), &QLineEdit::textEdited, &widget,
                   [&model](const QString& text) { guarded([&] { model.set_text(to_model(text)); }); });
  const QPointer<QComboBox> shown(&widget);
  auto follow = [shown, &model] {
    if (!shown) return;
    const QSignalBlocker quiet(shown.data());
    show_entries(*shown, model);
    const QString text = to_widget(model.text());
    if (model.list_index() >= 0) {
      if (shown->currentIndex() != model.list_index()) shown->setCurrentIndex(model.list_index());
    } else if (shown->currentIndex() >= 0) {
      // No entry chosen, though the text may read as one: the widget shows
      // the same, with the caret where the user has it.
      const int caret = shown->lineEdit()->cursorPosition();
      shown->setCurrentIndex(-1);
      shown->setEditText(text);
      shown->lineEdit()->setCursorPosition(caret);
    }
    if (shown->currentText() != text) shown->setEditText(text);
  };
  model.set_observer(follow);
  follow();
}

void bind_check_box(QCheckBox& widget, CheckBox& model) {
  QObject::connect(&widget, &QCheckBox::clicked, &widget,
                   [&model](bool ticked) { guarded([&] { model.set_value(ticked ? 1 : 0); }); });
  const QPointer<QCheckBox> shown(&widget);
  auto follow = [shown, &model] {
    if (!shown) return;
    const Qt::CheckState state = model.value() == 1   ? Qt::Checked
                                 : model.value() == 2 ? Qt::PartiallyChecked
                                                      : Qt::Unchecked;
    if (shown->checkState() == state) return;
    const QSignalBlocker quiet(shown.data());
    shown->setCheckState(state);
  };
  model.set_observer(follow);
  follow();
}

void bind_label(QLabel& widget, Label& model) {
  // A line full of frames changes the caption some forty times a second, more
  // than anyone can read and most of the program's work. The widget shows a
  // new caption at once, then at most four times a second.
  const QPointer<QLabel> shown(&widget);
  auto* cooldown = new QTimer(&widget);
  cooldown->setSingleShot(true);
  cooldown->setInterval(kCaptionRepaintMs);
  auto show_latest = [shown, &model, cooldown] {
    if (!shown) return;
    const QString caption = to_widget(model.caption());
    if (shown->text() == caption) return;
    shown->setText(caption);
    cooldown->start();
  };
  QObject::connect(cooldown, &QTimer::timeout, &widget, show_latest);
  // A caption that is not live keeps its text, drawn in grey, and the
  // tooltip says why; the label's own colour and tooltip come back with the
  // next frame.
  auto show_state = [shown, &model, live_colour = std::optional<QColor>(), own_tip = QString()]() mutable {
    if (!shown) return;
    QPalette palette = shown->palette();
    if (!live_colour) live_colour = palette.color(QPalette::WindowText);
    const bool stale = !model.stale_note().empty();
    const QColor colour = stale ? kStaleCaptionColour : *live_colour;
    if (palette.color(QPalette::WindowText) != colour) {
      if (stale) own_tip = shown->toolTip();
      palette.setColor(QPalette::WindowText, colour);
      shown->setPalette(palette);
      if (!stale) shown->setToolTip(own_tip);
    }
    if (stale) shown->setToolTip(message_text(model.stale_note()));
  };
  model.set_observer([cooldown, show_latest, show_state]() mutable {
    show_state();
    if (!cooldown->isActive()) show_latest();
  });
  show_latest();
  widget.installEventFilter(new DoubleClickHook(widget, model));
}

void bind_button(QAbstractButton& widget, const CommandButton& model) {
  QObject::connect(&widget, &QAbstractButton::clicked, &widget, [&model] { guarded([&] { model.click(); }); });
}

}  // namespace tarvel
