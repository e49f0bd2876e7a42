// The window's widgets tied to the model: what the user types and chooses
// raises the model's events through the real handlers, and what the program
// sets shows in the widgets without a second event.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <map>

#include "composition/wiring.h"
#include "gui/binders.h"
#include "support/window_fixture.h"

using namespace tarvel;
using tarvel::testing::WindowFixture;

namespace {

// The window with every handler wired, and a count of the events each
// control raised on top of what its handler does.
struct WiredWindow : WindowFixture {
  // Counts of the events raised, keyed by the control names given to count; a name that never
  // raised anything reads 0, because operator[] inserts a zero.
  std::map<std::string, int> events;

  // The handlers are wired first because count copies whatever handler the event holds at that
  // moment. In this order each wrapper counts the event and then runs the real handler.
  WiredWindow() {
    wire_handlers(panel);
    // The five text boxes are counted by their Change event.
    for (const char* name : {"UpdateVal", "MilliOffset", "CableDelay", "Settime", "Setdate"})
      count(name, text_box(name).on_change);
    // The lists are counted by their Click event. Indexed names such as "RlyMin(0)" are the names
    // the control lookup takes.
    for (const char* name : {"CommSel", "TimeZone", "Version", "TimeMode", "RlyMin(0)", "RlySec(3)"})
      count(name, find_control_as<DropDownList>(panel.controls, name)->on_click);
    count("UpdateEnable", panel.controls.UpdateEnable.on_click);
  }

  // Looks up the model's TextBox by the name the test data gives as a QString, and hands back the
  // model side rather than the widget.
  TextBox& text_box(const QString& name) { return *find_control_as<TextBox>(panel.controls, name.toStdString()); }

  // Replaces the event with a wrapper that bumps the count and then calls the former handler. The
  // former handler is copied into the lambda by the init-capture before the assignment, so the
  // wrapper never calls itself. The count rises before the handler runs, and an empty former
  // handler is skipped.
  void count(const std::string& name, std::function<void()>& event) {
    event = [this, name, handler = event] {
      ++events[name];
      if (handler) handler();
    };
  }

  // Focuses the control's widget and returns the widget the application reports as focused. Keys
  // sent to that widget go where real typing would go.
  QWidget* focus(const QString& name) {
    QWidget* w = window->control(name.toStdString());
    w->setFocus();
    return QApplication::focusWidget();
  }
};

}  // namespace

// Each test builds its own WiredWindow, so no counts, saves or widget state carry from one test to
// the next.
class BindersTest : public QObject {
  Q_OBJECT

 private slots:
  // In this table, "changes" is the number of Change events the typing raises. Dropped characters
  // raise none, so "1a2 b+.3\r" keeps 1, 2 and 3 and raises three.
  void typing_into_text_boxes_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");  // \x1b is Esc, \b backspace, \r Enter
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("changes");
    QTest::newRow("UpdateVal drops letters, blanks, + . and Enter") << "UpdateVal"
                                                                    << "1a2 b+.3\r"
                                                                    << "123" << 3;
    QTest::newRow("UpdateVal drops minus") << "UpdateVal"
                                           << "-5-"
                                           << "5" << 1;
    // The box holds four characters: 9, 8, 7 and 6 go in with four Changes, and the 5 is refused
    // without one.
    QTest::newRow("UpdateVal refuses a fifth digit") << "UpdateVal"
                                                     << "98765"
                                                     << "9876" << 4;
    QTest::newRow("UpdateVal backspace") << "UpdateVal"
                                         << "123\b"
                                         << "12" << 4;
    QTest::newRow("MilliOffset minus anywhere") << "MilliOffset"
                                                << "12-3"
                                                << "12-3" << 4;
    QTest::newRow("MilliOffset two minus signs") << "MilliOffset"
                                                 << "--"
                                                 << "--" << 2;
    QTest::newRow("MilliOffset refuses a fifth character") << "MilliOffset"
                                                           << "-1-2-"
                                                           << "-1-2" << 4;
    QTest::newRow("CableDelay drops minus and letters") << "CableDelay"
                                                        << "-1x8"
                                                        << "18" << 2;
    // The two digits give two Changes, and Esc emptying the box gives the third, making three.
    QTest::newRow("CableDelay Esc empties with one Change") << "CableDelay"
                                                            << "18\x1b"
                                                            << "" << 3;
    QTest::newRow("UpdateVal Esc empties") << "UpdateVal"
                                           << "7\x1b"
                                           << "" << 2;
    // Esc in a box that is already empty leaves the text as it was, so no Change is raised.
    QTest::newRow("Esc in an empty box changes nothing") << "MilliOffset"
                                                         << "\x1b"
                                                         << "" << 0;
    QTest::newRow("Settime takes any character") << "Settime"
                                                 << "ab:1 x"
                                                 << "ab:1 x" << 6;
    QTest::newRow("Settime refuses a seventh") << "Settime"
                                               << "1234567"
                                               << "123456" << 6;
    // Setdate has the same six-character limit as Settime: the seventh character, 9, is refused.
    QTest::newRow("Setdate refuses a seventh") << "Setdate"
                                               << "1216269"
                                               << "121626" << 6;
  }
  // Types the row's text into the focused widget. It then checks that the widget and the model
  // hold the same text and that the Change count matches.
  void typing_into_text_boxes() {
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, changes);
    WiredWindow w;
    QVERIFY(w.show());
    QWidget* widget = w.focus(box);
    QTest::keyClicks(widget, typed);
    QCOMPARE(w.widget<QLineEdit>(box.toStdString())->text(), shown);
    QCOMPARE(QString::fromStdString(w.text_box(box).text()), shown);
    QCOMPARE(w.events[box.toStdString()], changes);
  }

  // Typing goes where the caret is, over the selection, and the box's limit
  // counts what the selection gives up.
  void typing_at_the_caret_data() {
    // Here start and length select part of the text before typing, and caret is the cursor
    // position expected afterwards.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("caret");
    QTest::newRow("UpdateVal digit in the middle") << "UpdateVal"
                                                   << "12" << 1 << 0 << "7"
                                                   << "172" << 2;
    // The selected digit is given up, so 4 - 1 + 1 = 4 characters still fit. The 9 replaces the 2
    // and the caret ends at 2.
    QTest::newRow("UpdateVal full, digit over a selected one") << "UpdateVal"
                                                               << "1234" << 1 << 1 << "9"
                                                               << "1934" << 2;
    // The box is full and nothing is selected, so the 9 is refused. Text and caret stay as they
    // were.
    QTest::newRow("UpdateVal full, digit at the caret refused") << "UpdateVal"
                                                                << "1234" << 2 << 0 << "9"
                                                                << "1234" << 2;
    QTest::newRow("MilliOffset minus in front") << "MilliOffset"
                                                << "40" << 0 << 0 << "-"
                                                << "-40" << 1;
    QTest::newRow("CableDelay backspace deletes the selection") << "CableDelay"
                                                                << "1818" << 1 << 2 << "\b"
                                                                << "18" << 1;
    QTest::newRow("CableDelay backspace before the caret") << "CableDelay"
                                                           << "185" << 2 << 0 << "\b"
                                                           << "15" << 1;
    // A filtered-out letter leaves the selection standing: the text stays "185" and the caret
    // stays at 3, where setSelection(0, 3) left it.
    QTest::newRow("CableDelay letter over a selection drops") << "CableDelay"
                                                              << "185" << 0 << 3 << "x"
                                                              << "185" << 3;
    QTest::newRow("Settime letters in the middle") << "Settime"
                                                   << "1256" << 2 << 0 << "ab"
                                                   << "12ab56" << 4;
  }
  // The model's text is set first, so the widget shows it before the selection is made and the
  // keys arrive.
  void typing_at_the_caret() {
    QFETCH(QString, box);
    QFETCH(QString, before);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, typed);
    QFETCH(QString, after);
    QFETCH(int, caret);
    WiredWindow w;
    QVERIFY(w.show());
    w.text_box(box).set_text(before.toStdString());
    auto* edit = w.widget<QLineEdit>(box.toStdString());
    w.focus(box);
    edit->setSelection(start, length);
    // A row that spells backslash and b is turned into the backspace character; a row that already
    // holds the character passes through unchanged.
    QTest::keyClicks(edit, typed == "\\b" ? QStringLiteral("\b") : typed);
    QCOMPARE(edit->text(), after);
    QCOMPARE(to_widget(w.text_box(box).text()), after);
    QCOMPARE(edit->cursorPosition(), caret);
  }

  // What an input method commits (compose, dead keys, IBus, Fcitx) is typed
  // character by character: the same filters and the same limits.
  void input_method_commit_data() {
    // A commit arrives as one event carrying several characters. Each one is filtered and limited
    // as if it were typed, and "changes" counts the Changes that result.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("committed");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("changes");
    QTest::newRow("UpdateVal letters dropped, fifth digit refused") << "UpdateVal"
                                                                    << ""
                                                                    << "abc123456"
                                                                    << "1234" << 4;
    QTest::newRow("MilliOffset keeps minus and digits") << "MilliOffset"
                                                        << ""
                                                        << "-1x2"
                                                        << "-12" << 3;
    // The é is dropped and the 8 is appended to "1", giving "18" with one Change.
    QTest::newRow("CableDelay accented letter dropped") << "CableDelay"
                                                        << "1" << QStringLiteral("\u00e98") << "18" << 1;
    // Starting from "12", six characters fit: é, :, 5 and 6 go in (four Changes), and 7 and 8 are
    // refused.
    QTest::newRow("Settime takes any character up to six")
        << "Settime"
        << "12" << QStringLiteral("\u00e9:5678") << QStringLiteral("12\u00e9:56") << 4;
    // The euro sign is not held in one byte, so it is dropped; 1 and 2 go in with two Changes.
    QTest::newRow("Setdate drops what one byte cannot hold") << "Setdate"
                                                             << "" << QStringLiteral("\u20ac12") << "12" << 2;
  }
  // The counts are cleared after set_text, so only the commit's own Changes are compared.
  void input_method_commit() {
    QFETCH(QString, box);
    QFETCH(QString, before);
    QFETCH(QString, committed);
    QFETCH(QString, after);
    QFETCH(int, changes);
    WiredWindow w;
    QVERIFY(w.show());
    w.text_box(box).set_text(before.toStdString());
    w.events.clear();
    auto* edit = w.widget<QLineEdit>(box.toStdString());
    w.focus(box);
    QInputMethodEvent commit;
    commit.setCommitString(committed);
    QApplication::sendEvent(edit, &commit);
    QCOMPARE(edit->text(), after);
    QCOMPARE(to_widget(w.text_box(box).text()), after);
    QCOMPARE(w.events[box.toStdString()], changes);
  }

  // Delete is no character: it deletes in every box, filtered or full, as X11
  // sends it (with the text DEL).
  void delete_key_deletes_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("UpdateVal") << "UpdateVal"
                               << "1234"
                               << "234";
    QTest::newRow("MilliOffset") << "MilliOffset"
                                 << "-400"
                                 << "400";
    QTest::newRow("CableDelay") << "CableDelay"
                                << "18"
                                << "8";
    QTest::newRow("Settime full") << "Settime"
                                  << "123456"
                                  << "23456";
  }
  // The text is typed key by key, one Change per character. The caret is then moved home without
  // selecting, and Delete removes the first character.
  void delete_key_deletes() {
    QFETCH(QString, box);
    QFETCH(QString, before);
    QFETCH(QString, after);
    WiredWindow w;
    QVERIFY(w.show());
    auto* edit = w.widget<QLineEdit>(box.toStdString());
    w.focus(box);
    QTest::keyClicks(edit, before);
    edit->home(false);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f"));
    QApplication::sendEvent(edit, &press);
    QCOMPARE(edit->text(), after);
    // The deletion is a change of the text like any other.
    QCOMPARE(w.events[box.toStdString()], static_cast<int>(before.size()) + 1);
  }

  // The typed Change reaches the handler: UpdateVal sets the rate and saves it.
  void typed_change_runs_the_handler() {
    // The "25" is typed key by key. The handler leaves UpdateRate at 25 and its latest save holds
    // the UpdatePeriod key with "25".
    WiredWindow w;
    QVERIFY(w.show());
    QTest::keyClicks(w.focus("UpdateVal"), "25");
    QCOMPARE(w.panel.state.UpdateRate, 25);
    QCOMPARE(w.store.saves.back(), (std::pair<std::string, std::string>{key(Setting::UpdatePeriod), "25"}));
  }

  // The paste shortcut is a typed control character and is dropped by the
  // filters; a paste from the box's menu goes in unfiltered.
  void paste_data() {
    // after_shortcut is the text after Ctrl+V, and after_menu_paste is the text after a further
    // paste at the end of the text.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("after_shortcut");
    QTest::addColumn<QString>("after_menu_paste");
    QTest::newRow("UpdateVal") << "UpdateVal"
                               << ""
                               << "ab99";
    QTest::newRow("CableDelay") << "CableDelay"
                                << ""
                                << "ab99";
    // Settime accepts the shortcut's text, and the menu paste then appends a second copy
    // unfiltered, giving eight characters.
    QTest::newRow("Settime") << "Settime"
                             << "ab99"
                             << "ab99ab99";
  }
  // The clipboard is filled before the shortcut, so both pastes insert "ab99". end(false) moves
  // the caret to the end so the menu paste appends.
  void paste() {
    QFETCH(QString, box);
    QFETCH(QString, after_shortcut);
    QFETCH(QString, after_menu_paste);
    WiredWindow w;
    QVERIFY(w.show());
    QApplication::clipboard()->setText(QStringLiteral("ab99"));
    auto* edit = w.widget<QLineEdit>(box.toStdString());
    QTest::keyClick(w.focus(box), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), after_shortcut);
    edit->end(false);
    edit->paste();  // what the context menu's Paste does
    QCOMPARE(edit->text(), after_menu_paste);
    QCOMPARE(edit->text().toStdString(), w.text_box(box).text());
  }

  // Here index is the entry expected after the keys, and clicks is the number of Click events the
  // keys raise.
  void choosing_entries_with_keys_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("clicks");
    QTest::newRow("CommSel down twice") << "CommSel" << QList<int>{Qt::Key_Down, Qt::Key_Down} << 1 << 2;
    // End jumps to the last entry, at index 23.
    QTest::newRow("CommSel End") << "CommSel" << QList<int>{Qt::Key_End} << 23 << 1;
    QTest::newRow("TimeZone first character +") << "TimeZone" << QList<int>{Qt::Key_Plus} << 25 << 1;
    QTest::newRow("Version first character 1") << "Version" << QList<int>{Qt::Key_1} << 2 << 1;
    QTest::newRow("RlyMin(0) 3 then down") << "RlyMin(0)" << QList<int>{Qt::Key_3, Qt::Key_Down} << 31 << 2;
    QTest::newRow("RlySec(3) down then up")
        << "RlySec(3)" << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << 0 << 3;
  }
  // Each key is sent as a click; only the model side of the choice is checked afterwards.
  void choosing_entries_with_keys() {
    QFETCH(QString, list);
    QFETCH(QList<int>, keys);
    QFETCH(int, index);
    QFETCH(int, clicks);
    WiredWindow w;
    QVERIFY(w.show());
    QWidget* widget = w.focus(list);
    for (int key : keys) {
      // For printable ASCII, Qt's key code equals the character code, so the character becomes the
      // key's text for the list's first-character search. Arrow and End keys get empty text.
      const QString text = (key >= 0x20 && key < 0x7f) ? QString(QChar(key)) : QString();
      QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(key), text, Qt::NoModifier);
    }
    QCOMPARE(w.widget<QComboBox>(list.toStdString())->currentIndex(), index);
    // Picks the model control that matches the row's list name, so its index can be compared with
    // the widget's.
    const DropDownList& model = list == "CommSel"     ? w.panel.controls.CommSel
                                : list == "TimeZone"  ? w.panel.controls.TimeZone
                                : list == "Version"   ? w.panel.controls.Version
                                : list == "RlyMin(0)" ? w.panel.controls.RlyMin[0]
                                                      : w.panel.controls.RlySec[3];
    QCOMPARE(model.list_index(), index);
    QCOMPARE(w.events[list.toStdString()], clicks);
  }

  // Every step of the port list by keys runs the port selection: here the
  // ports cannot be opened, so each step reports its own failure.
  void each_port_step_runs_the_port_selection() {
    // Two Down steps run the port selection twice, and each opening that fails shows a box, giving
    // two boxes.
    WiredWindow w;
    QVERIFY(w.show());
    QWidget* widget = w.focus("CommSel");
    QTest::keyClick(widget, Qt::Key_Down);
    QTest::keyClick(widget, Qt::Key_Down);
    QCOMPARE(w.alerts.boxes().size(), std::size_t{2});
  }

  // set_list_index(1) raises one Click. Choosing that same entry twice with the mouse raises two
  // more, so three in all.
  void choosing_the_same_entry_again_with_the_mouse_raises_click() {
    WiredWindow w;
    QVERIFY(w.show());
    auto* list = w.widget<QComboBox>("Version");
    w.panel.controls.Version.set_list_index(1);
    QCOMPARE(w.events["Version"], 1);
    for (int round = 0; round < 2; ++round) {
      // Each round opens the popup, waits until it is on screen, clicks the centre of entry 1, and
      // waits for the popup to close before the next round.
      list->showPopup();
      QAbstractItemView* view = list->view();
      QVERIFY(QTest::qWaitForWindowExposed(view->window()));
      const QRect item = view->visualRect(view->model()->index(1, 0));
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
      QTRY_VERIFY(!view->isVisible());
    }
    QCOMPARE(w.events["Version"], 3);
    QCOMPARE(w.store.saves.back(), (std::pair<std::string, std::string>{key(Setting::RecVersion), "1"}));
  }

  // What the program sets shows at once, and raises only the model's own event.
  void program_values_show_without_a_second_event() {
    // Each value set by the program shows in its widget at once. The model's own event is counted
    // once, so the widget's change adds none.
    WiredWindow w;
    QVERIFY(w.show());
    Controls& c = w.panel.controls;
    c.TimeZone.set_list_index(5);
    QCOMPARE(w.widget<QComboBox>("TimeZone")->currentIndex(), 5);
    QCOMPARE(w.events["TimeZone"], 1);
    // An index of -1 leaves the list with no entry chosen, and the widget shows the same.
    c.TimeZone.set_list_index(-1);
    QCOMPARE(w.widget<QComboBox>("TimeZone")->currentIndex(), -1);
    c.UpdateVal.set_text("42");
    QCOMPARE(w.widget<QLineEdit>("UpdateVal")->text(), QStringLiteral("42"));
    QCOMPARE(w.events["UpdateVal"], 1);
    c.Timedis.set_caption("12-16-2026 00:00:01");
    QCOMPARE(w.widget<QLabel>("Timedis")->text(), QStringLiteral("12-16-2026 00:00:01"));
    c.TimeMode.set_list_index(1);
    QCOMPARE(w.widget<QComboBox>("TimeMode")->currentText(), QStringLiteral("UTC"));
    QCOMPARE(w.events["TimeMode"], 1);
  }

  // The label's cooldown is found as its QTimer child.
  void a_burst_of_captions_ends_on_the_latest() {
    WiredWindow w;
    QVERIFY(w.show());
    Label& timedis = w.panel.controls.Timedis;
    auto* shown = w.widget<QLabel>("Timedis");
    auto* cooldown = shown->findChild<QTimer*>();
    QVERIFY(cooldown != nullptr);
    // The first caption shows at once and starts the cooldown.
    timedis.set_caption("12-16-2026     00:00:01");
    QCOMPARE(shown->text(), QStringLiteral("12-16-2026     00:00:01"));
    QVERIFY(cooldown->isActive());
    // Frames arriving faster than the caption is painted wait for the
    // cooldown; then the last one shows.
    timedis.set_caption("12-16-2026     00:00:02");
    timedis.set_caption("12-16-2026     00:00:03");
    QCOMPARE(shown->text(), QStringLiteral("12-16-2026     00:00:01"));
    // QTRY polls for up to 5000 ms until the held caption, the latest one, is shown.
    QTRY_COMPARE_WITH_TIMEOUT(shown->text(), QStringLiteral("12-16-2026     00:00:03"), 5000);
    // Once the line is quiet again a new caption shows at once.
    QTRY_VERIFY_WITH_TIMEOUT(!cooldown->isActive(), 5000);
    timedis.set_caption("12-16-2026     00:00:04");
    QCOMPARE(shown->text(), QStringLiteral("12-16-2026     00:00:04"));
  }

  // A caption that is not live keeps its text in grey, and the tooltip says
  // why; the next frame brings back the yellow and the label's own tooltip.
  void a_stale_caption_is_dimmed_and_says_why() {
    // The own tooltip is saved before any stale note, so its return can be checked at the end.
    WiredWindow w;
    QVERIFY(w.show());
    Label& timedis = w.panel.controls.Timedis;
    auto* shown = w.widget<QLabel>("Timedis");
    const QString own_tip = shown->toolTip();
    timedis.set_caption("12-16-2026     10:00:02");
    // A live caption is drawn in pure yellow.
    QCOMPARE(shown->palette().color(QPalette::WindowText), QColor(255, 255, 0));
    timedis.set_stale_note("No frame from the master clock since 10:00:02 (5 s)");
    QCOMPARE(shown->palette().color(QPalette::WindowText), kStaleCaptionColour);
    QCOMPARE(shown->text(), QStringLiteral("12-16-2026     10:00:02"));
    QCOMPARE(shown->toolTip(), QStringLiteral("No frame from the master clock since 10:00:02 (5 s)"));
    timedis.set_stale_note("No frame from the master clock since 10:00:02 (6 s)");
    QCOMPARE(shown->toolTip(), QStringLiteral("No frame from the master clock since 10:00:02 (6 s)"));
    // An empty note ends the stale state: the yellow and the label's own tooltip come back.
    timedis.set_stale_note("");
    QCOMPARE(shown->palette().color(QPalette::WindowText), QColor(255, 255, 0));
    QCOMPARE(shown->toolTip(), own_tip);
    QVERIFY(!own_tip.isEmpty());
  }

  // Three steps are checked: a mouse click turns the box on and saves Enabled as "1"; set_value(0)
  // unchecks the widget and raises the model's event (count 2); Space turns it on again (count 3).
  void check_box_both_ways() {
    WiredWindow w;
    QVERIFY(w.show());
    auto* box = w.widget<QCheckBox>("UpdateEnable");
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    QCOMPARE(w.panel.controls.UpdateEnable.value(), 1);
    QCOMPARE(w.events["UpdateEnable"], 1);
    QCOMPARE(w.store.saves.back(), (std::pair<std::string, std::string>{key(Setting::Enabled), "1"}));
    w.panel.controls.UpdateEnable.set_value(0);
    QVERIFY(!box->isChecked());
    QCOMPARE(w.events["UpdateEnable"], 2);
    QTest::keyClick(w.focus("UpdateEnable"), Qt::Key_Space);
    QCOMPARE(w.panel.controls.UpdateEnable.value(), 1);
    QCOMPARE(w.events["UpdateEnable"], 3);
  }

  // TimeMode takes typed text without an event; only choosing an entry
  // raises its Click.
  void time_mode_typing_and_choosing() {
    // TimeMode is an editable list whose line edit starts with "Combo1". Typing GPS and pressing
    // Return changes only the text, leaves the index at -1, raises no Click and adds no entry.
    WiredWindow w;
    QVERIFY(w.show());
    auto* list = w.widget<QComboBox>("TimeMode");
    QLineEdit* field = list->lineEdit();
    QCOMPARE(field->text(), QStringLiteral("Combo1"));
    w.focus("TimeMode");
    field->selectAll();
    QTest::keyClicks(field, "GPS");
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(QString::fromStdString(w.panel.controls.TimeMode.text()), QStringLiteral("GPS"));
    QCOMPARE(w.panel.controls.TimeMode.list_index(), -1);
    QCOMPARE(w.events["TimeMode"], 0);
    QCOMPARE(list->count(), 2);  // typed text never becomes an entry
    // Down chooses an entry, raising the first Click, and the model's index and text follow the
    // widget.
    QTest::keyClick(field, Qt::Key_Down);
    QCOMPARE(w.events["TimeMode"], 1);
    QCOMPARE(w.panel.controls.TimeMode.list_index(), list->currentIndex());
    QCOMPARE(list->currentText().toStdString(), w.panel.controls.TimeMode.text());
  }

  // After typing into the field, the first arrow key, up or down, chooses
  // an entry and raises Click; so it does when the typed text reads as the
  // entry that was chosen before.
  void time_mode_arrow_after_typing_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("arrow");
    QTest::addColumn<int>("chosen");
    QTest::newRow("up after other text") << "xyz" << int(Qt::Key_Up) << 0;
    QTest::newRow("down after other text") << "xyz" << int(Qt::Key_Down) << 0;
    QTest::newRow("up after the chosen entry's own text") << "UTC" << int(Qt::Key_Up) << 0;
    QTest::newRow("down after the chosen entry's own text") << "UTC" << int(Qt::Key_Down) << 0;
  }
  // Entry 1 is chosen first and the counts are cleared. Typing over it resets the index to -1,
  // even when the typed text is "UTC".
  void time_mode_arrow_after_typing() {
    QFETCH(QString, typed);
    QFETCH(int, arrow);
    QFETCH(int, chosen);
    WiredWindow w;
    QVERIFY(w.show());
    w.panel.controls.TimeMode.set_list_index(1);  // "UTC", as restored at load
    w.events.clear();
    auto* list = w.widget<QComboBox>("TimeMode");
    QLineEdit* field = list->lineEdit();
    w.focus("TimeMode");
    field->selectAll();
    QTest::keyClicks(field, typed);
    QCOMPARE(w.panel.controls.TimeMode.list_index(), -1);
    QCOMPARE(field->text(), typed);
    // In every row the arrow chooses entry 0 with one Click, and the save holds the UtcMode key
    // with "0".
    QTest::keyClick(field, static_cast<Qt::Key>(arrow));
    QCOMPARE(w.events["TimeMode"], 1);
    QCOMPARE(w.panel.controls.TimeMode.list_index(), chosen);
    QCOMPARE(list->currentIndex(), chosen);
    QCOMPARE(w.store.saves.back(),
             (std::pair<std::string, std::string>{key(Setting::UtcMode), std::to_string(chosen)}));
  }
};

// QTEST_MAIN builds the application and runs every private slot of BindersTest. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(BindersTest)
#include "binders_qtest.moc"
