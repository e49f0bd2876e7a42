// The real window on the offscreen platform, checked against the control
// table: places, texts, tooltips, colours, fonts, pictures and focus order.
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include "panel/control_table.h"
#include "support/window_fixture.h"

using namespace tarvel;
using tarvel::testing::WindowFixture;

namespace {

// Converts table text to a QString as Latin-1, using the view's own length rather than a
// terminator, since a string_view need not end in a null byte.
QString qs(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

// Builds an opaque QColor from a table colour so that screenshot pixels can be compared with
// kBlack, kCyan and the rest.
QColor qc(Rgb rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

// What a control shows as its caption, whatever its kind.
QString caption_of(QWidget* widget) {
  // Check boxes and push buttons both pass the QAbstractButton test. A combo box reports its
  // current entry, so a list with nothing chosen yields an empty string. Any other kind returns an
  // empty QString, which fails a non-empty caption comparison.
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* frame = qobject_cast<QGroupBox*>(widget)) return frame->title();
  if (auto* list = qobject_cast<QComboBox*>(widget)) return list->currentText();
  if (auto* box = qobject_cast<QLineEdit*>(widget)) return box->text();
  return {};
}

// Alpha is ignored, and each of red, green and blue may differ by up to tolerance. With 24, a seen
// (200,10,10) still matches (220,0,0).
bool close_to(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

// Each private slot is a Qt Test case. A slot ending in _data supplies the rows for the slot of
// the same name without it. Each case builds its own WindowFixture, so no widget state carries
// from one case to the next.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void window_frame() {
    WindowFixture f;
    QCOMPARE(f.window->windowTitle(), QStringLiteral("Velmara 6.0"));
    // Equal minimum and maximum sizes pin the window at 459 by 420, so it cannot be resized.
    QCOMPARE(f.window->minimumSize(), QSize(459, 420));
    QCOMPARE(f.window->maximumSize(), QSize(459, 420));
    const Qt::WindowFlags flags = f.window->windowFlags();
    // Masking with WindowType_Mask separates the window type from the hint bits, which are checked
    // one by one below.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);  // no task-bar button
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(f.window->testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(f.window->palette().color(QPalette::Window), QColor(192, 192, 192));
    // Both icon sizes must be offered, matching the two entries the icon file test reads from the
    // .ico.
    const QList<QSize> icon_sizes = f.window->windowIcon().availableSizes();
    QVERIFY(icon_sizes.contains(QSize(32, 32)));
    QVERIFY(icon_sizes.contains(QSize(16, 16)));
  }

  void control_layout_data() {
    QTest::addColumn<QString>("name");
    // One row per table entry, named after the control, so a failure reports which control broke.
    for (const ControlRow& row : control_table()) QTest::newRow(row.name.data()) << qs(row.name);
  }
  void control_layout() {
    QFETCH(QString, name);
    WindowFixture f;
    // The name came from the table in the _data slot, so a row exists for each generated case.
    const ControlRow& row = *find_control_row(name.toStdString());
    QWidget* widget = f.window->control(row.name);
    QVERIFY(widget);
    QCOMPARE(widget->objectName(), name);
    // A row with no container means the control sits directly on the window, whose object name
    // must be "Tarvel".
    QCOMPARE(widget->parentWidget()->objectName(),
             row.container.empty() ? QStringLiteral("Tarvel") : qs(row.container));
    // The table holds twips. Each of the four values is converted on its own, so rounding in
    // twips_to_pixels shows up directly in the geometry.
    QCOMPARE(widget->geometry(), QRect(twips_to_pixels(row.left), twips_to_pixels(row.top), twips_to_pixels(row.width),
                                       twips_to_pixels(row.height)));
    // isVisibleTo judges visibility relative to the window, so it works before the window is
    // shown.
    QCOMPARE(widget->isVisibleTo(f.window.get()), row.visible);
    QCOMPARE(widget->toolTip(), qs(row.tooltip));
    // An empty caption in the table skips the check rather than demanding an empty caption.
    if (!row.caption.empty()) QCOMPARE(caption_of(widget), qs(row.caption));
    // Any policy other than NoFocus counts as taking focus, and it must agree with what
    // takes_focus says for the row's kind.
    QCOMPARE(widget->focusPolicy() != Qt::NoFocus, takes_focus(row.kind));
  }

  // Sizes in whole pixels at 15 twips each, where the twips divide evenly.
  void geometry_in_pixels_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("pixels");
    // At 15 twips a pixel, 177 by 21 pixels means 2655 by 315 twips. Literal rectangles catch an
    // error that the table and the conversion could share.
    QTest::newRow("Timedis") << "Timedis" << QRect(16, 16, 177, 21);
    QTest::newRow("Image1") << "Image1" << QRect(352, 16, 80, 60);
    QTest::newRow("Hide") << "Hide" << QRect(368, 88, 49, 25);
    QTest::newRow("Frame1") << "Frame1" << QRect(8, 160, 305, 241);
    QTest::newRow("RlySec(3)") << "RlySec(3)" << QRect(64, 112, 41, 21);
    QTest::newRow("SendTimes") << "SendTimes" << QRect(16, 160, 89, 25);
  }
  void geometry_in_pixels() {
    QFETCH(QString, name);
    QFETCH(QRect, pixels);
    WindowFixture f;
    QCOMPARE(f.window->control(name.toStdString())->geometry(), pixels);
  }

  // Exactly the thirteen controls of the table carry a tooltip; no inner part
  // of any widget adds one.
  void only_the_tables_tooltips() {
    WindowFixture f;
    QSet<QString> expected;
    for (const ControlRow& row : control_table())
      if (!row.tooltip.empty()) expected.insert(qs(row.name));
    // Fixing the count at 13 guards the table itself: a tooltip lost from the table fails here
    // instead of shrinking both sets alike.
    QCOMPARE(expected.size(), 13);
    QSet<QString> found;
    // findChildren searches recursively, so inner widgets such as a combo box's line edit are
    // included. Any of them with a tooltip adds its name and breaks the equality.
    for (QWidget* widget : f.window->findChildren<QWidget*>())
      if (!widget->toolTip().isEmpty()) found.insert(widget->objectName());
    QCOMPARE(found, expected);
    QVERIFY(f.window->toolTip().isEmpty());
  }

  void list_entries_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("probe");
    QTest::addColumn<QString>("probe_text");
    // Each row probes one entry by index. In CommSel, index 23 of 24 is "Com24". In RlyMin(0),
    // index 7 is "07", so minute entries are two zero-padded digits. The blanks inside the
    // TimeZone texts are part of the expected entries.
    QTest::newRow("CommSel") << "CommSel" << 24 << 23 << "Com24";
    QTest::newRow("TimeZone") << "TimeZone" << 49 << 24 << "0         (UTC)";
    QTest::newRow("TimeZone Hawaii") << "TimeZone" << 49 << 4 << "-10      (Hawaii)";
    QTest::newRow("Version") << "Version" << 3 << 2 << "12 Channel";
    QTest::newRow("TimeMode") << "TimeMode" << 2 << 1 << "UTC";
    QTest::newRow("RlyMin(0)") << "RlyMin(0)" << 60 << 7 << "07";
    QTest::newRow("RlySec(3)") << "RlySec(3)" << 60 << 59 << "59";
  }
  void list_entries() {
    QFETCH(QString, name);
    QFETCH(int, count);
    QFETCH(int, probe);
    QFETCH(QString, probe_text);
    WindowFixture f;
    auto* list = f.widget<QComboBox>(name.toStdString());
    QVERIFY(list);
    QCOMPARE(list->count(), count);
    QCOMPARE(list->itemText(probe), probe_text);
    // No entry is chosen before the settings are restored; only TimeMode
    // shows a text, "Combo1".
    QCOMPARE(list->currentIndex(), -1);
    // Only TimeMode is editable. Its edit field is what shows "Combo1" while currentIndex is still
    // -1.
    QCOMPARE(list->isEditable(), name == "TimeMode");
    QCOMPARE(list->currentText(), name == "TimeMode" ? QStringLiteral("Combo1") : QString());
  }

  void fonts() {
    WindowFixture f;
    // QFontInfo checks that the font actually resolved on this platform is bold, not merely
    // requested as bold.
    QCOMPARE(f.window->font().pointSizeF(), 8.25);
    QCOMPARE(f.window->font().weight(), QFont::Bold);
    QCOMPARE(QFontInfo(f.window->font()).bold(), true);
    QWidget* timedis = f.window->control("Timedis");
    // Timedis carries its own larger font, while Label2 keeps the window's 8.25 points.
    QCOMPARE(timedis->font().pointSizeF(), 9.75);
    QCOMPARE(timedis->font().weight(), QFont::Bold);
    QCOMPARE(f.window->control("Label2")->font().pointSizeF(), 8.25);
  }

  // The face the system offers in place of the window's own must leave every
  // caption readable within its control.
  void captions_fit_data() {
    QTest::addColumn<QString>("name");
    for (const ControlRow& row : control_table())
      if (!row.caption.empty() && row.kind != ControlKind::EditableList) QTest::newRow(row.name.data()) << qs(row.name);
  }
  void captions_fit() {
    QFETCH(QString, name);
    WindowFixture f;
    QWidget* widget = f.window->control(name.toStdString());
    // A check box loses 20 pixels to its indicator, so a 100-pixel check box leaves 80 for the
    // caption.
    const int room = widget->width() - (qobject_cast<QCheckBox*>(widget) ? 20 : 0);
    // Trimming keeps leading or trailing blanks in a caption from counting against the room. The
    // width is measured with the widget's own font.
    const int needed = QFontMetrics(widget->font()).horizontalAdvance(caption_of(widget).trimmed());
    QVERIFY2(needed <= room, qPrintable(QStringLiteral("%1 needs %2 of %3 pixels").arg(name).arg(needed).arg(room)));
  }

  void colours_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("at");  // inside the control, away from its text
    QTest::addColumn<QColor>("expected");
    QTest::newRow("Timedis black") << "Timedis" << QPoint(6, 10) << qc(kBlack);
    QTest::newRow("SendButton cyan") << "SendButton" << QPoint(5, 12) << qc(kCyan);
    QTest::newRow("SendTimes cyan") << "SendTimes" << QPoint(5, 12) << qc(kCyan);
    QTest::newRow("Hide green") << "Hide" << QPoint(5, 12) << qc(kGreen);
    QTest::newRow("RlyMin(0) black") << "RlyMin(0)" << QPoint(8, 10) << qc(kBlack);
    QTest::newRow("RlySec(3) black") << "RlySec(3)" << QPoint(8, 10) << qc(kBlack);
  }
  void colours() {
    QFETCH(QString, name);
    QFETCH(QPoint, at);
    QFETCH(QColor, expected);
    WindowFixture f;
    // The case stops if showing fails, since the grab below reads painted pixels.
    QVERIFY(f.show());
    const QImage shot = f.window->grab().toImage();
    // The probe point is mapped from control to window coordinates to index the window-wide image.
    // The tolerance of 24 allows for style shading.
    const QPoint point = f.window->control(name.toStdString())->mapTo(f.window.get(), at);
    const QColor seen = shot.pixelColor(point);
    QVERIFY2(close_to(seen, expected, 24), qPrintable(seen.name() + " at " + name));
  }

  void window_background_is_grey() {
    WindowFixture f;
    QVERIFY(f.show());
    const QImage shot = f.window->grab().toImage();
    // One point near the right edge (454 of 459) and one in the top-left corner lie outside every
    // control and must be exactly grey.
    QCOMPARE(shot.pixelColor(454, 200), QColor(192, 192, 192));
    QCOMPARE(shot.pixelColor(5, 5), QColor(192, 192, 192));
  }

  void yellow_text_on_black_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("Timedis") << "Timedis";
    QTest::newRow("RlyMin(2)") << "RlyMin(2)";
    QTest::newRow("RlySec(1)") << "RlySec(1)";
  }
  void yellow_text_on_black() {
    QFETCH(QString, name);
    WindowFixture f;
    // Gives the three controls something to draw. Index 48 lies within the 60 entries of the
    // minute and second lists.
    f.panel.controls.Timedis.set_caption("12-16-2026 12:34:56");
    f.panel.controls.RlyMin[2].set_list_index(48);
    f.panel.controls.RlySec[1].set_list_index(48);
    QVERIFY(f.show());
    const QImage shot = f.window->control(name.toStdString())->grab().toImage();
    int yellow = 0;
    // Counts pixels within 60 of yellow on every channel in the control's own grab. The wide
    // tolerance lets anti-aliased glyph edges count, and needing 10 avoids depending on the font's
    // exact shapes.
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (close_to(shot.pixelColor(x, y), qc(kYellow), 60)) ++yellow;
    QVERIFY2(yellow >= 10, qPrintable(QString::number(yellow)));
  }

  void pictures() {
    WindowFixture f;
    auto* image = f.widget<QLabel>("Image1");
    const QPixmap bitmap = image->pixmap();
    QCOMPARE(bitmap.size(), QSize(80, 60));
    // The 80 by 60 pixmap equals the label's size, and scaling is off, so the picture is not
    // stretched.
    QCOMPARE(bitmap.size(), image->size());  // shown at its own size, not stretched
    QVERIFY(!image->hasScaledContents());
    const QImage file(QStringLiteral(":/tarvel/image1.bmp"));
    // The resource must stay an 8-bit indexed bitmap with a 220-colour palette.
    QCOMPARE(file.format(), QImage::Format_Indexed8);
    QCOMPARE(file.colorCount(), 220);

    auto* picture = f.widget<QLabel>("Picture1");
    // Picture1 stays hidden but still carries its 32 by 32 pixmap.
    QVERIFY(!picture->isVisibleTo(f.window.get()));
    QCOMPARE(picture->pixmap().size(), QSize(32, 32));
  }

  void icon_file_holds_both_images() {
    QFile file(QStringLiteral(":/tarvel/tarvel.ico"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray ico = file.readAll();
    // Two entries: 32x32 and 16x16, 16 colours, 4 bits a pixel.
    QCOMPARE(ico.mid(0, 6), QByteArray("\0\0\1\0\2\0", 6));
    for (int entry = 0; entry < 2; ++entry) {
      // Directory entries are 16 bytes each, after a 6-byte header. In the ICO layout, byte 0 is
      // the width, byte 2 the colour count and byte 6 the bit count.
      const QByteArray e = ico.mid(6 + 16 * entry, 16);
      QCOMPARE(static_cast<int>(static_cast<uchar>(e[0])), entry == 0 ? 32 : 16);
      QCOMPARE(static_cast<int>(static_cast<uchar>(e[2])), 16);
      QCOMPARE(static_cast<int>(static_cast<uchar>(e[6])), 4);
    }
    const QImage small(QStringLiteral(":/tarvel/tarvel-16.png"));
    QCOMPARE(small.size(), QSize(16, 16));
    // A corner pixel must be fully transparent and the centre fully opaque.
    QCOMPARE(small.pixelColor(0, 0).alpha(), 0);  // the corners are see-through
    QCOMPARE(small.pixelColor(8, 8).alpha(), 255);
  }

  void focus_order() {
    WindowFixture f;
    QVERIFY(f.show());
    const auto order = tarvel::focus_order();
    // Focus starts on CommSel and is compared with order[0], so the order must begin with CommSel.
    QCOMPARE(order.size(), std::size_t{21});
    f.window->control("CommSel")->setFocus();
    auto focused_control = [] {
      QWidget* w = QApplication::focusWidget();
      // The editable list takes the focus in its text field.
      if (w && qobject_cast<QComboBox*>(w->parentWidget())) w = w->parentWidget();
      return w ? w->objectName() : QString();
    };
    // Going up to i == order.size() presses one extra Tab. The modulo then expects focus back on
    // order[0], so the chain must close into a loop.
    for (std::size_t i = 0; i <= order.size(); ++i) {
      QCOMPARE(focused_control(), qs(order[i % order.size()]));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Backwards from CommSel comes TimeMode.
    f.window->control("CommSel")->setFocus();
    // Checks the wrap point in the reverse direction.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(focused_control(), QStringLiteral("TimeMode"));
  }
};

// QTEST_MAIN creates the application object and runs the private slots as test functions. The moc
// include that follows supplies the meta-object code for the Q_OBJECT class defined in this .cpp.
QTEST_MAIN(MainWindowTest)
#include "main_window_qtest.moc"
