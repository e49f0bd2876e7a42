#include "platform/binders.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <utility>

#include "core/controls.h"

namespace tarvel {
namespace {

void to_standard_error(const std::string& text) { std::fprintf(stderr, "tarvel: %s\n", text.c_str()); }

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

// Sees each typed character of a text box before the box inserts it.
class KeyPressHook : public QObject {
 public:
  KeyPressHook(QLineEdit& widget, TextBox& model) : QObject(&widget), widget_(widget), model_(model) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &widget_ || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Tab moves the focus; the window handles it before any box sees it.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) return false;
    // Arrows, Home and Delete edit the box without being characters; X11
    // gives Delete the text DEL (127) all the same.
    if (key->key() == Qt::Key_Delete) return false;
    const QString typed = key->text();
    if (typed.isEmpty()) return false;
    if (typed.size() != 1) {
      // Text from an input method: it goes in only when every character passes.
      bool all_pass = true;
      guarded([&] {
        for (const QChar ch : typed) all_pass = all_pass && passes(ch.unicode()) == ch.unicode();
      });
      return !all_pass;
    }
    const int code = typed.front().unicode();
    int result = code;
    guarded([&] { result = passes(code); });
    if (result == 0) return true;
    if (result != code) {  // the hook put another character in its place
      widget_.insert(QString(QChar(result)));
      return true;
    }
    return false;
  }

 private:
  // The code that goes on to the box, or 0 when it goes no further.
  int passes(int code) {
    // A character outside the single-byte set cannot be held by the box.
    if (code > 255) return 0;
    if (model_.on_key_press) code = model_.on_key_press(code);
    if (code >= 32 && code <= 255 && would_exceed_limit()) return 0;
    return code;
  }

  // The box's own limit: a character that would make the text longer than
  // the limit is refused (text replacing a selection may still go in).
  bool would_exceed_limit() const {
    const auto limit = static_cast<qsizetype>(model_.max_length());
    if (limit == 0) return false;
    return widget_.text().size() - widget_.selectedText().size() + 1 > limit;
  }

  QLineEdit& widget_;
  TextBox& model_;
};

// Keeps Enter in the editable list's field from choosing an entry by its text:
// only choosing from the list raises Click.
class SwallowEnter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
  }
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
  // The limit is checked when a character is typed; text set by the program
  // or pasted goes in whole.
  widget.setMaxLength(32767);
  widget.installEventFilter(new KeyPressHook(widget, model));
  QObject::connect(&widget, &QLineEdit::textEdited, &widget,
                   [&model](const QString& text) { guarded([&] { model.set_text(to_model(text)); }); });
  const QPointer<QLineEdit> shown(&widget);
  model.set_observer([shown, &model] {
    if (!shown) return;
    const QString text = to_widget(model.text());
    if (shown->text() == text) return;  // leaves the cursor where the user has it
    const QSignalBlocker quiet(shown.data());
    shown->setText(text);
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
  widget.lineEdit()->installEventFilter(new SwallowEnter(widget.lineEdit()));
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
    } else if (shown->currentIndex() >= 0 && shown->currentText() != text) {
      shown->setCurrentIndex(-1);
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
  model.set_observer([cooldown, show_latest] {
    if (!cooldown->isActive()) show_latest();
  });
  show_latest();
}

void bind_button(QAbstractButton& widget, const CommandButton& model) {
  QObject::connect(&widget, &QAbstractButton::clicked, &widget, [&model] { guarded([&] { model.click(); }); });
}

}  // namespace tarvel
