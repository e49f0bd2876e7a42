// The window and its tray icon on a real X display (Xvfb) with a private
// session bus, where our own status notifier watcher stands for the desktop's
// notification area. Run by run_tray_session.sh; not on the offscreen platform.
//   - the icon is added, registered with the watcher, with the tip "Velmara";
//   - HIDE hides the window, a left click on the icon brings it back with the
//     focus, the right and middle buttons do not;
//   - unload removes the icon;
//   - a screenshot of the window is kept as an artifact, and a few of its
//     pixels checked.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QPushButton>
#include <QScreen>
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
  QDBusMessage get = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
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

    auto pixel = [&](const char* name, QPoint at) {
      return shot.pixelColor(window->control(name)->mapTo(window, at));
    };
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

  void right_and_middle_clicks_do_not_restore() {
    click_hide();
    QVERIFY(!window->isVisible());
    messages.clear();
    ask_watcher_to_click(QStringLiteral("ContextMenu"));
    ask_watcher_to_click(QStringLiteral("SecondaryActivate"));
    QTRY_COMPARE(messages.size(), std::size_t{2});
    QCOMPARE(messages, (std::vector<int>{517, 520}));
    QVERIFY(!window->isVisible());
    ask_watcher_to_click(QStringLiteral("Activate"));
    QTRY_VERIFY(window->isVisible());
  }

  // Failures told once (the clock, the link) reach standard error and, while
  // the icon is shown, the desktop's notifications.
  void notices_show_at_the_tray() {
    RecordingNotifier standard_error;
    TrayNotifier notices(standard_error, *tray);
    QVERIFY(tray->shown());
    notices.notice("Tarvel could not set the PC's clock");
    QCOMPARE(standard_error.notices.size(), std::size_t{1});
    QDBusInterface desktop(QStringLiteral("org.freedesktop.Notifications"),
                           QStringLiteral("/org/freedesktop/Notifications"),
                           QStringLiteral("org.freedesktop.Notifications"));
    QTRY_COMPARE(QDBusReply<QStringList>(desktop.call(QStringLiteral("Received"))).value(),
                 QStringList{QStringLiteral("Tarvel: Tarvel could not set the PC's clock")});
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
