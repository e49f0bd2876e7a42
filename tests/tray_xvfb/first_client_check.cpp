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

#include "support/clocksim_on_com1.h"
#include "support/temp_dir.h"
#include "tray_xvfb/watcher_calls.h"

using namespace tarvel::testing;

namespace {

// What the server wrote about the clients of process `pid`, each with the
// number of connections the process holds after it: "client 1 connected",
// "client 1 disconnected", "client 2 rejected".
struct ClientEvent {
  QString text;
  int open = 0;
};

QList<ClientEvent> clients_of(const QString& log, qint64 pid) {
  QFile file(log);
  if (!file.open(QIODevice::ReadOnly)) return {};
  static const QRegularExpression kEvent(QStringLiteral(R"(client (\d+) (connected|disconnected|rejected)(.*))"));
  static const QRegularExpression kPid(QStringLiteral(R"(pid=(\d+))"));
  QSet<QString> theirs;  // the client numbers the process holds now
  QList<ClientEvent> events;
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
    events.append({QStringLiteral("client %1 %2").arg(client, what), static_cast<int>(theirs.size())});
  }
  return events;
}

QString told(const QList<ClientEvent>& events) {
  QStringList texts;
  for (const ClientEvent& event : events) texts << event.text;
  return texts.join(QLatin1String(", "));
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

    // Up once its icon shows, at the end of its load.
    QProcess tarvel;
    const auto not_shown = start_until_its_icon_shows(tarvel, settings, 20000);
    const qint64 pid = tarvel.processId();
    QVERIFY2(!not_shown,
             qPrintable(not_shown.value_or(QString()) + "\nits X connections: " + told(clients_of(log, pid))));
    tarvel.terminate();
    QVERIFY(tarvel.waitForFinished(10000));
    QCOMPARE(tarvel.exitCode(), 0);

    const QList<ClientEvent> events = clients_of(log, pid);
    const QString said = told(events);
    QVERIFY2(!said.contains(QLatin1String("rejected")), qPrintable("the server turned Tarvel away: " + said));
    QVERIFY2(!events.isEmpty() && events.first().open == 1, qPrintable(said));
    for (qsizetype i = 0; i + 1 < events.size(); ++i) {
      QVERIFY2(events[i].open > 0,
               qPrintable("Tarvel held no connection to the X server, which reset, before it ended: " + said));
    }
  }
};

QTEST_GUILESS_MAIN(FirstClientCheck)
#include "first_client_check.moc"
