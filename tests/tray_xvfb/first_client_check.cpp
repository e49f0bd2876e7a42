// The real program as the only client of an X server that resets when its
// last client leaves (run by run_tray_session.sh with TARVEL_X_AUDIT_LOG,
// where the server writes each client that comes and goes). Tarvel checks
// the display with a connection of its own before Qt makes one: were the
// check's connection closed first, the server would reset in between and
// now and then turn Qt away ("could not connect to display"). So Tarvel's
// connections to the server never drop to none until it ends.
//
// Tarvel runs through scripts/without_sys_time.sh and with clock updates off
// in its settings.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "support/build_paths.h"
#include "support/clocksim_on_com1.h"
#include "support/temp_dir.h"
#include "tray_xvfb/watcher_calls.h"

using namespace tarvel::testing;

namespace {

// What the server wrote about the clients of process `pid`, one line each:
// "client 1 connected", "client 1 disconnected", "client 2 rejected".
QStringList clients_of(const QString& log, qint64 pid) {
  QFile file(log);
  if (!file.open(QIODevice::ReadOnly)) return {};
  static const QRegularExpression kEvent(QStringLiteral(R"(client (\d+) (connected|disconnected|rejected)(.*))"));
  static const QRegularExpression kPid(QStringLiteral(R"(pid=(\d+))"));
  QSet<QString> theirs;  // the client numbers Tarvel holds now
  QStringList events;
  for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
    const QRegularExpressionMatch event = kEvent.match(line);
    if (!event.hasMatch()) continue;
    const QString client = event.captured(1);
    const QString what = event.captured(2);
    const QRegularExpressionMatch from = kPid.match(event.captured(3));
    if (what == QLatin1String("disconnected")) {
      if (!theirs.remove(client)) continue;
    } else if (!from.hasMatch() || from.captured(1).toLongLong() != pid) {
      continue;
    } else if (what == QLatin1String("connected")) {
      theirs.insert(client);
    }
    events << QStringLiteral("client %1 %2").arg(client, what);
  }
  return events;
}

// How many connections the events leave open after each of them.
QList<int> open_after_each(const QStringList& events) {
  QList<int> open;
  int now = 0;
  for (const QString& event : events) {
    if (event.endsWith(QLatin1String(" connected"))) ++now;
    if (event.endsWith(QLatin1String(" disconnected"))) --now;
    open << now;
  }
  return open;
}

}  // namespace

class FirstClientCheck : public QObject {
  Q_OBJECT

  TempDir temporary;
  const QDir folder{QString::fromStdString(temporary.path())};
  const QString log = qEnvironmentVariable("TARVEL_X_AUDIT_LOG");

 private slots:
  void tarvel_holds_the_display_from_its_check_until_it_ends() {
    QVERIFY2(!log.isEmpty(), "TARVEL_X_AUDIT_LOG is not set: run this through run_tray_session.sh");
    QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcher));
    ClocksimOnCom1 clocksim(folder.path().toStdString());
    QVERIFY(clocksim.ready());
    const QString settings = folder.filePath(QStringLiteral("Tarvel.ini"));
    clocksim.write_settings(settings.toStdString());

    QProcess tarvel;
    tarvel.start(QString::fromStdString(without_sys_time_script()),
                 {QString::fromStdString(tarvel_program()), QStringLiteral("--config"), settings});
    QVERIFY(tarvel.waitForStarted());
    const qint64 pid = tarvel.processId();
    // Up once its icon shows, at the end of its load.
    const bool up =
        QTest::qWaitFor([&] { return tarvel.state() != QProcess::Running || registered_items().size() == 1; }, 20000);
    QVERIFY2(tarvel.state() == QProcess::Running,
             ("Tarvel ended as it started:\n" + tarvel.readAllStandardError()).constData());
    QVERIFY2(up, qPrintable("Tarvel's icon did not show within 20 s; its X connections: " +
                            clients_of(log, pid).join(QLatin1String(", "))));
    tarvel.terminate();
    QVERIFY(tarvel.waitForFinished(10000));
    QCOMPARE(tarvel.exitCode(), 0);

    const QStringList events = clients_of(log, pid);
    const QString said = events.join(QLatin1String(", "));
    QVERIFY2(!said.contains(QLatin1String("rejected")), qPrintable("the server turned Tarvel away: " + said));
    const QList<int> open = open_after_each(events);
    QVERIFY2(!open.isEmpty() && open.first() == 1, qPrintable(said));
    for (qsizetype i = 0; i + 1 < open.size(); ++i) {
      QVERIFY2(open[i] > 0,
               qPrintable("Tarvel held no connection to the X server, which reset, before it ended: " + said));
    }
  }
};

QTEST_GUILESS_MAIN(FirstClientCheck)
#include "first_client_check.moc"
