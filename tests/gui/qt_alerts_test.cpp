// The real warning box on Qt's offscreen platform, answered by pressing its
// OK button once it is up, and the texts boxes and notices show.
#include "gui/qt_alerts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTextLayout>
#include <QTimer>
#include <memory>

namespace tarvel {
namespace {

struct SeenBox {
  bool seen = false;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  Qt::TextFormat format = Qt::AutoText;
  int buttons = 0;
  QString button_text;
  QWidget* parent = nullptr;
  bool modal = false;
};

// Looks at the modal box once it is up and presses OK; until then, looks
// again every 10 ms. (A plain function, so that nothing owns itself: a
// callback holding a shared pointer to itself would never be freed.)
void answer_box_when_up(SeenBox& seen) {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr) {
    QTimer::singleShot(10, [&seen] { answer_box_when_up(seen); });
    return;
  }
  seen.seen = true;
  seen.title = box->windowTitle();
  seen.text = box->text();
  seen.icon = box->icon();
  seen.format = box->textFormat();
  seen.buttons = static_cast<int>(box->buttons().size());
  if (!box->buttons().empty()) seen.button_text = box->buttons().front()->text();
  seen.parent = box->parentWidget();
  seen.modal = box->isModal();
  box->button(QMessageBox::Ok)->click();
}

SeenBox show_and_answer(QtAlerts& alerts, const std::string& text) {
  SeenBox seen;
  QTimer::singleShot(0, [&seen] { answer_box_when_up(seen); });
  alerts.warning(text);
  return seen;
}

// The text a box shows, without the word joiners that keep paths whole.
QString shown_text(QString text) { return text.remove(QChar(0x2060)); }

TEST(QtAlerts, WarningIsAModalBoxTitledTarvelWithOneOkAndThePlainText) {
  QtAlerts alerts;
  const std::string text = "Com3 (/dev/ttyUSB0): <no such device> & more,  two blanks\n\nsecond paragraph";
  const SeenBox seen = show_and_answer(alerts, text);
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.title, "Tarvel");
  EXPECT_EQ(shown_text(seen.text).toStdString(), text);
  EXPECT_EQ(seen.icon, QMessageBox::Warning);
  EXPECT_EQ(seen.format, Qt::PlainText);
  EXPECT_EQ(seen.buttons, 1);
  EXPECT_EQ(QString(seen.button_text).remove('&'), "OK");
  EXPECT_TRUE(seen.modal);
  EXPECT_EQ(seen.parent, nullptr);
}

// A box wraps its text at its width, but never inside a path: a device name
// broken at its hyphens or slashes cannot be read back.
TEST(QtAlerts, PathsAreNeverBrokenAcrossLines) {
  const QString path = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0");
  const QString text = QStringLiteral("Com4 (") + path +
                       QStringLiteral(
                           "): permission denied; the user needs access to serial devices, for "
                           "example as a member of the group dialout");
  const QString shown = with_unbroken_paths(text);
  EXPECT_EQ(shown_text(shown), text);
  // Laid out as a label lays out its text, far narrower than the path.
  QTextLayout layout(shown, QApplication::font());
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) line.setLineWidth(100);
  layout.endLayout();
  EXPECT_GT(layout.lineCount(), 2) << "the text was not wrapped at all";
  const int start = static_cast<int>(shown.indexOf(QLatin1Char('/')));
  const int end = static_cast<int>(shown.indexOf(QStringLiteral("port0"))) + 4;
  EXPECT_EQ(layout.lineForTextPosition(start).lineNumber(), layout.lineForTextPosition(end).lineNumber());
}

TEST(QtAlerts, BoxBelongsToTheWindowOnceSetAndOutlivesIt) {
  QtAlerts alerts;
  auto window = std::make_unique<QWidget>();
  alerts.set_parent(window.get());
  EXPECT_EQ(show_and_answer(alerts, "one").parent, window.get());
  window.reset();
  const SeenBox after = show_and_answer(alerts, "two");
  ASSERT_TRUE(after.seen);
  EXPECT_EQ(after.parent, nullptr);
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

struct MessageCase {
  const char* legend;
  std::string bytes;
  QString shown;
};

class MessageText : public ::testing::TestWithParam<MessageCase> {};

// A box quoting a stored setting shows its 8-bit text as typed; a device
// name in UTF-8 shows as the file system has it.
TEST_P(MessageText, ShowsTheTextAsItWasWritten) {
  EXPECT_EQ(message_text(GetParam().bytes), GetParam().shown) << GetParam().legend;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MessageText,
    ::testing::Values(MessageCase{"plain", "Setting TZ holds \"abc\"", QStringLiteral("Setting TZ holds \"abc\"")},
                      MessageCase{"Latin-1 from a box", "Setting CableFeet holds \"18\xe9\"",
                                  QStringLiteral("Setting CableFeet holds \"18\u00e9\"")},
                      MessageCase{"UTF-8 device name", "Com3 (/dev/serial/by-id/usb-G\xc3\xa4rtner): no such device",
                                  QStringLiteral("Com3 (/dev/serial/by-id/usb-G\u00e4rtner): no such device")}),
    [](const auto& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace tarvel
