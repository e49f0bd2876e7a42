// A tiny notification area for the tray test: it owns the name
// org.kde.StatusNotifierWatcher on the session bus and says a host is there,
// so that Qt shows tray icons as status notifier items and registers them
// here. It also clicks the registered item when asked (Click "Activate",
// "ContextMenu" or "SecondaryActivate"), as a panel does when the user
// clicks the icon, and it takes the desktop notifications that tray messages
// become (org.freedesktop.Notifications), keeping "summary: body" of each for
// Received(). It draws nothing.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>
#include <cstdio>

class Watcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ host_registered)
  Q_PROPERTY(int ProtocolVersion READ protocol_version)

 public:
  explicit Watcher(QDBusConnection bus)
      : bus_(bus), gone_(QString(), bus, QDBusServiceWatcher::WatchForUnregistration) {
    connect(&gone_, &QDBusServiceWatcher::serviceUnregistered, this, &Watcher::forget);
  }

  QStringList items() const { return items_; }
  bool host_registered() const { return true; }
  int protocol_version() const { return 0; }

 public slots:
  void RegisterStatusNotifierItem(const QString& service_or_path, const QDBusMessage& message) {
    // Items name their service, or only their object path on the caller's
    // connection.
    const QString service = service_or_path.startsWith('/') ? message.service() : service_or_path;
    if (items_.contains(service)) return;
    items_.append(service);
    gone_.addWatchedService(service);
    std::printf("registered %s\n", qPrintable(service));
    std::fflush(stdout);
    emit StatusNotifierItemRegistered(service);
  }
  void RegisterStatusNotifierHost(const QString&) {}

  // A click on every registered item; no reply is awaited from the item.
  Q_NOREPLY void Click(const QString& method) {
    for (const QString& service : items_) {
      QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                                         QStringLiteral("org.kde.StatusNotifierItem"), method);
      call << 0 << 0;
      bus_.send(call);
    }
  }

 signals:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierItemUnregistered(const QString& service);
  void StatusNotifierHostRegistered();

 private:
  void forget(const QString& service) {
    if (!items_.removeOne(service)) return;
    gone_.removeWatchedService(service);
    std::printf("unregistered %s\n", qPrintable(service));
    std::fflush(stdout);
    emit StatusNotifierItemUnregistered(service);
  }

  QDBusConnection bus_;
  QDBusServiceWatcher gone_;
  QStringList items_;
};

class Notifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public slots:
  uint Notify(const QString&, uint, const QString& icon, const QString& summary, const QString& body,
              const QStringList&, const QVariantMap&, int) {
    received_.append(summary + QStringLiteral(": ") + body);
    icons_.append(icon);
    return static_cast<uint>(received_.size());
  }
  QStringList GetCapabilities() { return {QStringLiteral("body")}; }
  void CloseNotification(uint) {}
  QStringList Received() { return received_; }
  // The icon of each, in the same order ("dialog-warning").
  QStringList Icons() { return icons_; }

 signals:
  void NotificationClosed(uint id, uint reason);
  void ActionInvoked(uint id, const QString& action);

 private:
  QStringList received_;
  QStringList icons_;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    std::fprintf(stderr, "status-notifier-watcher: no session bus\n");
    return 1;
  }
  Watcher watcher(bus);
  if (!bus.registerObject(
          QStringLiteral("/StatusNotifierWatcher"), &watcher,
          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals | QDBusConnection::ExportAllProperties) ||
      !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
    std::fprintf(stderr, "status-notifier-watcher: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  Notifications notifications;
  if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
      !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
    std::fprintf(stderr, "status-notifier-watcher: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return QCoreApplication::exec();
}

#include "status_notifier_watcher.moc"
