// The window and its tray icon on a real X display (Xvfb) with a private
// session bus, where our own status notifier watcher stands for the desktop's
// notification area. Run by run_tray_session.sh; not on the offscreen platform.
//   - the icon is added, registered with the watcher, with the tip "Velmara";
//   - HIDE hides the window, a left click on the icon brings it back with the
//     focus, the right and middle buttons do not;
//   - the icon's menu reaches the desktop (com.canonical.dbusmenu) with its
//     three items, and each does what it says when the desktop clicks it;
//   - unload removes the icon;
//   - a screenshot of the window is kept as an artifact, and a few of its
//     pixels checked.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <vector>

#include "panel/tray.h"
#include "support/tray_steps.h"
#include "support/window_fixture.h"
#include "tray_xvfb/watcher_calls.h"

using namespace tarvel;
using namespace tarvel::testing;

namespace {

QDBusArgument item_property(const QString& service, const QString& name) {
  QDBusMessage get =
      QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                     QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QStringLiteral("org.kde.StatusNotifierItem") << name;
  // The item lives in this process: read it through a second connection so
  // that the answer crosses the bus as a desktop would get it, and keep the
  // event loop running meanwhile so that the item can answer.
  QDBusConnection reader = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("reader"));
  const QDBusMessage reply = reader.call(get, QDBus::BlockWithGui);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>();
}

// The title of an item's tooltip: (icon name, [(w, h, bytes)], title, text).
QString tooltip_title(const QDBusArgument& tooltip) {
  QString icon_name, title, text;
  tooltip.beginStructure();
  tooltip >> icon_name;
  tooltip.beginArray();
  while (!tooltip.atEnd()) {
    int width = 0, height = 0;
    QByteArray bytes;
    tooltip.beginStructure();
    tooltip >> width >> height >> bytes;
    tooltip.endStructure();
  }
  tooltip.endArray();
  tooltip >> title >> text;
  tooltip.endStructure();
  return title;
}

// The sizes of an item's icon images: [(w, h, bytes)].
QList<QSize> icon_sizes(const QDBusArgument& pixmaps) {
  QList<QSize> sizes;
  pixmaps.beginArray();
  while (!pixmaps.atEnd()) {
    int width = 0, height = 0;
    QByteArray bytes;
    pixmaps.beginStructure();
    pixmaps >> width >> height >> bytes;
    pixmaps.endStructure();
    sizes.append(QSize(width, height));
  }
  pixmaps.endArray();
  return sizes;
}

// The item's menu as a desktop reads it: the object path the item names,
// and its top-level entries (id and label) from GetLayout.
struct MenuEntry {
  int id = 0;
  QString label;
};

QDBusConnection reader_bus() {
  return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("reader"));
}

QString menu_path(const QString& service) {
  QDBusMessage get =
      QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                     QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
  const QDBusMessage reply = reader_bus().call(get, QDBus::BlockWithGui);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().first().value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
}

QList<MenuEntry> menu_entries(const QString& service, const QString& path) {
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("com.canonical.dbusmenu"),
                                                     QStringLiteral("GetLayout"));
  call << 0 << -1 << QStringList{QStringLiteral("label"), QStringLiteral("type")};
  const QDBusMessage reply = reader_bus().call(call, QDBus::BlockWithGui);
  QList<MenuEntry> entries;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return entries;
  // (revision, (id, {properties}, [children as variants of the same form]))
  const QDBusArgument root = reply.arguments().at(1).value<QDBusArgument>();
  int id = 0;
  QVariantMap properties;
  root.beginStructure();
  root >> id >> properties;
  root.beginArray();
  while (!root.atEnd()) {
    QDBusVariant child;
    root >> child;
    const QDBusArgument item = child.variant().value<QDBusArgument>();
    MenuEntry entry;
    QVariantMap item_properties;
    item.beginStructure();
    item >> entry.id >> item_properties;
    // Its children are left unread; ending the structure frees its reader.
    item.endStructure();
    if (item_properties.value(QStringLiteral("type")).toString() == QStringLiteral("separator")) continue;
    entry.label = item_properties.value(QStringLiteral("label")).toString();
    entries.append(entry);
  }
  root.endArray();
  root.endStructure();
  return entries;
}

// What a desktop sends when the user clicks a menu entry.
void click_menu_entry(const QString& service, const QString& path, int id) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(service, path, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
  call << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
  reader_bus().send(call);
}

bool close_to(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 &&
         std::abs(a.blue() - b.blue()) <= 24;
}

}  // namespace

class TraySession : public QObject {
  Q_OBJECT

  // One program run, one panel: the icon is added once and removed once.
  // Made once the session bus is there.
  std::unique_ptr<WindowOn<QtTray>> w;
  ControlPanel* panel = nullptr;
  QtTray* tray = nullptr;
  MainWindow* window = nullptr;
  std::vector<int> messages;  // the mouse messages the tray delivered

  void click_hide() {
    auto* hide = qobject_cast<QPushButton*>(window->control("Hide"));
    QTest::mouseClick(hide, Qt::LeftButton, {}, hide->rect().center());
  }

 private slots:
  void initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no session bus");
    QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcher));
    w = std::make_unique<WindowOn<QtTray>>();
    panel = &w->panel;
    tray = &w->tray;
    window = w->window.get();
    panel->controls.Hide.on_click = [this] { Hide_Click(*panel); };
    tray->on_mouse_move = [this](double x) {
      messages.push_back(static_cast<int>(x / w->window_handle.twips_per_pixel()));
      Picture1_MouseMove(*panel, x);
    };
  }

  void the_desktop_has_a_tray() { QVERIFY(tray->available()); }

  void adding_registers_the_icon_with_its_tip() {
    add_tray_icon_as_the_load_does(*panel);
    QVERIFY(tray->shown());
    QTRY_COMPARE(registered_items().size(), 1);
    const QString item = registered_items().first();
    QCOMPARE(tooltip_title(item_property(item, QStringLiteral("ToolTip"))), QStringLiteral("Velmara"));
    const QList<QSize> sizes = icon_sizes(item_property(item, QStringLiteral("IconPixmap")));
    QVERIFY2(sizes.contains(QSize(32, 32)) || sizes.contains(QSize(16, 16)), "the icon's images are not offered");
  }

  void screenshot_of_the_window() {
    Controls& c = panel->controls;
    c.Timedis.set_caption("12-16-2026 12:34:56");
    c.CommSel.set_list_index(0);
    c.TimeZone.set_list_index(24);
    c.Version.set_list_index(1);
    c.TimeMode.set_list_index(1);
    for (auto& list : c.RlyMin) list.set_list_index(0);
    for (auto& list : c.RlySec) list.set_list_index(0);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // The X server draws on its own time: read the window back until the
    // black of Timedis is there.
    auto grab = [&] { return window->screen()->grabWindow(window->winId()).toImage(); };
    const QPoint timedis = window->control("Timedis")->mapTo(window, QPoint(6, 10));
    QTRY_VERIFY(close_to(grab().pixelColor(timedis), Qt::black));
    const QImage shot = grab();
    QCOMPARE(shot.size(), QSize(459, 420));
    const QString folder = qEnvironmentVariable("TARVEL_ARTIFACT_DIR", QStringLiteral("."));
    QDir().mkpath(folder);
    QVERIFY(shot.save(folder + QStringLiteral("/window.png")));

    auto pixel = [&](const char* name, QPoint at) { return shot.pixelColor(window->control(name)->mapTo(window, at)); };
    QVERIFY2(close_to(pixel("Timedis", {6, 10}), Qt::black), "Timedis is not black");
    QVERIFY2(close_to(pixel("SendButton", {5, 12}), QColor(0, 255, 255)), "SEND is not cyan");
    QVERIFY2(close_to(pixel("SendTimes", {5, 12}), QColor(0, 255, 255)), "SEND TIMES is not cyan");
    QVERIFY2(close_to(pixel("Hide", {5, 12}), QColor(0, 255, 0)), "HIDE is not green");
    QVERIFY2(close_to(shot.pixelColor(454, 200), QColor(192, 192, 192)), "the window is not grey");
  }

  void hide_then_left_click_restores_with_the_focus() {
    QTRY_VERIFY(window->isActiveWindow());
    panel->controls.Settime.set_text("123456");
    click_hide();
    QVERIFY(!window->isVisible());
    QCOMPARE(panel->controls.Settime.text(), "");
    ask_watcher_to_click(QStringLiteral("Activate"));
    QTRY_VERIFY(window->isVisible());
    QTRY_VERIFY(window->isActiveWindow());
    QCOMPARE(messages.back(), 514);
  }

  // The right button asks for the menu, which the desktop shows: it hands
  // no mouse message on. The watcher's calls arrive in order, so once the
  // middle button's message is there the right button's call was handled.
  void right_and_middle_clicks_do_not_restore() {
    click_hide();
    QVERIFY(!window->isVisible());
    messages.clear();
    ask_watcher_to_click(QStringLiteral("ContextMenu"));
    ask_watcher_to_click(QStringLiteral("SecondaryActivate"));
    QTRY_COMPARE(messages.size(), std::size_t{1});
    QCOMPARE(messages, (std::vector<int>{520}));
    QVERIFY(!window->isVisible());
    ask_watcher_to_click(QStringLiteral("Activate"));
    QTRY_VERIFY(window->isVisible());
  }

  void the_menu_reaches_the_desktop_and_its_items_work() {
    const QString item = registered_items().first();
    const QString path = menu_path(item);
    QVERIFY2(!path.isEmpty() && path != QStringLiteral("/"), "the item names no menu");
    QList<MenuEntry> entries;
    QTRY_COMPARE((entries = menu_entries(item, path)).size(), 5);
    QCOMPARE(entries[0].label, QStringLiteral("Show"));
    QCOMPARE(entries[1].label, QStringLiteral("Serial ports\u2026"));
    QCOMPARE(entries[2].label, QStringLiteral("Time quality\u2026"));
    QCOMPARE(entries[3].label, QStringLiteral("Start at login"));
    QCOMPARE(entries[4].label, QStringLiteral("Quit"));

    click_hide();
    QVERIFY(!window->isVisible());
    messages.clear();
    click_menu_entry(item, path, entries[0].id);
    QTRY_VERIFY(window->isVisible());
    QCOMPARE(messages, std::vector<int>{514});  // the left click's road

    click_hide();
    click_menu_entry(item, path, entries[2].id);
    QTRY_VERIFY(w->time_quality_shown());
    QTRY_VERIFY(w->time_quality()->isActiveWindow());
    QVERIFY(!window->isVisible());
    w->time_quality()->close();

    // Quit closes the window as its close button does; the program's main
    // then ends and unloads (unload_removes_the_icon below).
    QSignalSpy closing(window, &MainWindow::closing);
    click_menu_entry(item, path, entries[4].id);
    QTRY_COMPARE(closing.count(), 1);
    QVERIFY(!window->isVisible());
    window->show();  // for the checks that follow
    QVERIFY(QTest::qWaitForWindowExposed(window));
  }

  // Failures told once (the clock, the link) reach standard error and, while
  // the icon is shown, the desktop's notifications with a warning icon; a
  // recovery comes with the information icon.
  void notices_show_at_the_tray() {
    RecordingNotifier standard_error;
    TrayNotifier notices(standard_error, *tray);
    QVERIFY(tray->shown());
    notices.notice("Tarvel could not set the PC's clock");
    notices.good_news("Com1 (/dev/ttyUSB0) works again; Tarvel receives the time.");
    QCOMPARE(standard_error.notices.size(), std::size_t{2});
    QCOMPARE(standard_error.recoveries.size(), std::size_t{1});
    QDBusInterface desktop(QStringLiteral("org.freedesktop.Notifications"),
                           QStringLiteral("/org/freedesktop/Notifications"),
                           QStringLiteral("org.freedesktop.Notifications"));
    QTRY_COMPARE(QDBusReply<QStringList>(desktop.call(QStringLiteral("Received"))).value(),
                 (QStringList{QStringLiteral("Tarvel: Tarvel could not set the PC's clock"),
                              QStringLiteral("Tarvel: Com1 (/dev/ttyUSB0) works again; Tarvel receives the time.")}));
    QCOMPARE(QDBusReply<QStringList>(desktop.call(QStringLiteral("Icons"))).value(),
             (QStringList{QStringLiteral("dialog-warning"), QStringLiteral("dialog-information")}));
  }

  void unload_removes_the_icon() {
    click_hide();
    Form_Unload(*panel);
    QTRY_COMPARE(registered_items().size(), 0);
    QVERIFY(w->alerts.events.empty());
  }
};

QTEST_MAIN(TraySession)
#include "tray_session_check.moc"
