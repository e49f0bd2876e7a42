#include "platform/qt_alerts.h"

#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cerrno>
#include <cstdio>
#include <ctime>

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
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString decoded = utf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
  if (!utf8.hasError()) return decoded;
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string notice_line(const std::string& text) {
  std::string line = "tarvel: ";
  bool pending_blank = false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (c == '\n' || c == '\r') {
      // Blanks before the break go too.
      while (!line.empty() && line.back() == ' ') line.pop_back();
      pending_blank = true;
      continue;
    }
    if (pending_blank) {
      if (c == ' ' || c == '\t') continue;
      line += ' ';
      pending_blank = false;
    }
    line += c;
  }
  return line + "\n";
}

namespace {

// One write for the whole line, so that lines of other writers do not cut into it.
void write_line(int descriptor, const std::string& line) {
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(descriptor, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to tell it: nothing more to do
    done += static_cast<std::size_t>(n);
  }
}

std::string local_time_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  std::snprintf(text + length, sizeof text - length, ".%03ld", now.tv_nsec / 1'000'000);
  return text;
}

}  // namespace

void StderrNotifier::notice(const std::string& text) { write_line(descriptor_, notice_line(text)); }

void StderrLog::line(const std::string& text) { write_line(descriptor_, notice_line(local_time_now() + " " + text)); }

}  // namespace tarvel
