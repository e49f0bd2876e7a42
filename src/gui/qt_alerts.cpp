#include "gui/qt_alerts.h"

#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>

#include "core/utf8.h"

namespace tarvel {

void QtAlerts::beep() { QApplication::beep(); }

void QtAlerts::warning(const std::string& text) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Tarvel"), with_unbroken_paths(message_text(text)),
                  QMessageBox::Ok, parent_.data());
  // A description may hold "<" or "&" (a device name, a quoted field): show it as it is.
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  box.exec();
}

QString with_unbroken_paths(const QString& text) {
  // A path starts with "/" at the start of a word or after a quote or a
  // bracket, and runs to a blank, a quote or a closing bracket.
  static const QRegularExpression path(QStringLiteral(R"((?<![^\s"'(])/[^\s"'()]+)"));
  constexpr QChar kWordJoiner(0x2060);
  QString out;
  qsizetype done = 0;
  for (auto match = path.globalMatch(text); match.hasNext();) {
    const QRegularExpressionMatch m = match.next();
    out += text.mid(done, m.capturedStart() - done);
    const QString found = m.captured();
    for (qsizetype k = 0; k < found.size(); ++k) {
      out += found[k];
      // Where a line could break: after a slash, a hyphen, an underscore or a dot.
      if (k + 1 < found.size() && QStringLiteral("/-_.").contains(found[k])) out += kWordJoiner;
    }
    done = m.capturedEnd();
  }
  return out + text.mid(done);
}

QString message_text(const std::string& text) {
  const std::string utf8 = message_utf8(text);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace tarvel
