#pragma once
// Calls to our own status notifier watcher (status_notifier_watcher.cpp) on
// the session bus: what it has registered, and a click on its items.
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QString>
#include <QStringList>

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

}  // namespace tarvel::testing
