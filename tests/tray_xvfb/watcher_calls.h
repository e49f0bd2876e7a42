#pragma once
// Calls to our own status notifier watcher (status_notifier_watcher.cpp) on
// the session bus: what it has registered, a click on its items, and the
// real Tarvel started until its icon shows there.
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <optional>

#include "support/build_paths.h"

namespace tarvel::testing {

inline const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

inline QStringList registered_items() {
  QDBusInterface watcher(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher);
  return watcher.property("RegisteredStatusNotifierItems").toStringList();
}

// "Activate" (a left click), "ContextMenu" or "SecondaryActivate" on every
// registered item; no answer is awaited.
inline void ask_watcher_to_click(const QString& method) {
  QDBusMessage call = QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher,
                                                     QStringLiteral("Click"));
  call << method;
  QDBusConnection::sessionBus().send(call);
}

// Starts the real Tarvel on `settings` through scripts/without_sys_time.sh
// and waits for its icon. Nothing once the icon shows; else why not, with
// what Tarvel said when it ended first (it could not reach the display, say).
inline std::optional<QString> start_until_its_icon_shows(QProcess& tarvel, const QString& settings,
                                                         int timeout_ms = 10000) {
  tarvel.start(QString::fromStdString(without_sys_time_script()),
               {QString::fromStdString(tarvel_program()), QStringLiteral("--config"), settings});
  if (!tarvel.waitForStarted()) return "Tarvel did not start: " + tarvel.errorString();
  const bool shown = QTest::qWaitFor(
      [&] { return tarvel.state() != QProcess::Running || registered_items().size() == 1; }, timeout_ms);
  if (tarvel.state() != QProcess::Running)
    return "Tarvel ended before its icon showed:\n" + QString::fromLocal8Bit(tarvel.readAllStandardError());
  if (!shown) return QStringLiteral("Tarvel's icon did not show within %1 ms").arg(timeout_ms);
  return std::nullopt;
}

}  // namespace tarvel::testing
