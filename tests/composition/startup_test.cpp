// The Load of the main window with the real settings file in a temporary
// directory and a real pseudo-terminal as Com1. The boxes are answered by a
// recording double (a real box would wait for a user) and the tray is absent.
#include "composition/startup.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/link_fixture.h"
#include "support/pty_pair.h"

namespace tarvel {
namespace {

using testing::LinkFixture;
using testing::PtyPair;
using Order = std::optional<DayMonthOrder>;

class Startup : public ::testing::Test {
 protected:
  Startup() {
    // The starting state of a fresh window: nothing derived yet.
    f.panel.state = PanelState{};
  }

  void stored(Setting setting, const std::string& value) { write_setting(f.store, setting, value); }

  // The [Startup] keys on disk and their values, read through a fresh file.
  std::map<std::string, std::string> startup_section() const {
    QSettings file(QString::fromStdString(f.config.settings_path()), QSettings::IniFormat);
    file.beginGroup("Startup");
    std::map<std::string, std::string> keys;
    for (const QString& key : file.childKeys()) keys[key.toStdString()] = file.value(key).toString().toStdString();
    return keys;
  }

  std::vector<std::string> events() const { return f.alerts.events; }

  PtyPair com1;
  // Com2 names a device that does not exist.
  LinkFixture f{{{1, com1.slave_path()}, {2, "/dev/tarvel-test-no-such-device"}}};
  Controls& c = f.panel.controls;
  PanelState& s = f.panel.state;
};

// What the defaults give for everything a row does not change.
void expect_restored_defaults_except(const ControlPanel& panel, const std::vector<Setting>& changed) {
  const auto untouched = [&](Setting setting) {
    return std::find(changed.begin(), changed.end(), setting) == changed.end();
  };
  const Controls& c = panel.controls;
  const PanelState& s = panel.state;
  if (untouched(Setting::Qorcomm)) {
    EXPECT_EQ(c.CommSel.list_index(), 0);
    EXPECT_EQ(s.CommNum, 1);
  }
  if (untouched(Setting::TZ)) {
    EXPECT_EQ(c.TimeZone.list_index(), 24);
    EXPECT_EQ(s.Sign, 255);
  }
  if (untouched(Setting::MilliOffset)) {
    EXPECT_EQ(c.MilliOffset.text(), "0");
  }
  if (untouched(Setting::Enabled)) {
    EXPECT_EQ(c.UpdateEnable.value(), 1);
  }
  if (untouched(Setting::UpdatePeriod)) {
    EXPECT_EQ(c.UpdateVal.text(), "10");
    EXPECT_EQ(s.UpdateRate, 10);
  }
  if (untouched(Setting::CableFeet)) {
    EXPECT_EQ(c.CableDelay.text(), "18");
    EXPECT_EQ(s.CableBytes[0], 28);
  }
  if (untouched(Setting::RecVersion)) {
    EXPECT_EQ(c.Version.list_index(), 1);
  }
  if (untouched(Setting::UtcMode)) {
    EXPECT_EQ(c.TimeMode.list_index(), 1);
  }
  for (std::size_t i = 0; i < 4; ++i) {
    if (untouched(relay_minute(i))) {
      EXPECT_EQ(c.RlyMin[i].list_index(), 0) << "RlyMin " << i;
    }
    if (untouched(relay_second(i))) {
      EXPECT_EQ(c.RlySec[i].list_index(), 0) << "RlySec " << i;
    }
  }
  EXPECT_EQ(s.Secctr, 2);
}

TEST_F(Startup, EmptyStoreGivesTheDefaultsAndWritesOnlyTheirKeys) {
  Form_Load(f.panel);

  EXPECT_TRUE(events().empty()) << "no beep, no box";
  EXPECT_EQ(c.CommSel.entries()[static_cast<std::size_t>(c.CommSel.list_index())].text, "Com1");
  EXPECT_TRUE(f.port.is_open());
  EXPECT_EQ(f.port.port_number(), 1);
  EXPECT_TRUE(com1.slave_in_use());

  EXPECT_EQ(c.TimeZone.entries()[static_cast<std::size_t>(c.TimeZone.list_index())].text, "0         (UTC)");
  EXPECT_EQ(s.Sign, 255);
  EXPECT_EQ(s.Hr, 0);
  EXPECT_EQ(s.Mn, 0);
  EXPECT_EQ(c.MilliOffset.text(), "0");
  EXPECT_EQ(s.OffsetBytes, (std::array<std::int32_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(c.UpdateEnable.value(), 1);
  EXPECT_EQ(c.UpdateVal.text(), "10");
  EXPECT_EQ(s.UpdateRate, 10);
  EXPECT_EQ(c.CableDelay.text(), "18");
  EXPECT_EQ(s.CableBytes[0], 28);
  EXPECT_EQ(s.CableBytes[1], 0);
  EXPECT_EQ(c.Version.entries()[static_cast<std::size_t>(c.Version.list_index())].text, "8 Channel");
  EXPECT_EQ(c.TimeMode.text(), "UTC");
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(c.RlyMin[i].entries()[static_cast<std::size_t>(c.RlyMin[i].list_index())].text, "00");
    EXPECT_EQ(c.RlySec[i].entries()[static_cast<std::size_t>(c.RlySec[i].list_index())].text, "00");
  }
  EXPECT_EQ(s.Secctr, 2);
  expect_restored_defaults_except(f.panel, {});

  const std::map<std::string, std::string> written = {{key(Setting::Qorcomm), "1"},
                                                      {key(Setting::Enabled), "1"},
                                                      {key(Setting::UpdatePeriod), "10"},
                                                      {key(Setting::RecVersion), "1"},
                                                      {key(Setting::UtcMode), "1"}};
  EXPECT_EQ(startup_section(), written);

  // The tray record is filled even where no notification area shows it.
  EXPECT_EQ(f.panel.TrayIcon.cbSize, 88u);
  EXPECT_EQ(f.panel.TrayIcon.uCallbackMessage, 512u);
  EXPECT_EQ(f.panel.TrayIcon.tip(), "Velmara");
  EXPECT_FALSE(f.panel.io.tray.shown());
}

// One bad stored setting: one beep, one box naming the key and the value,
// that control keeps its starting state, the stored value is not rewritten,
// and every other step is done.
struct BadSetting {
  const char* name;
  Setting setting;
  const char* value;
  const char* box;
  std::function<void(const ControlPanel&)> check;
};

class StartupBadSetting : public Startup, public ::testing::WithParamInterface<BadSetting> {};

TEST_P(StartupBadSetting, OneBoxAndTheRestRestored) {
  const BadSetting& row = GetParam();
  stored(row.setting, row.value);

  Form_Load(f.panel);

  EXPECT_EQ(events(), (std::vector<std::string>{"beep", std::string("box: ") + row.box}));
  row.check(f.panel);
  expect_restored_defaults_except(f.panel, {row.setting});
  EXPECT_EQ(f.saved(row.setting), row.value) << "a value that failed is not written again";
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartupBadSetting,
    ::testing::Values(BadSetting{"TimeZoneNotANumber", Setting::TZ, "abc",
                                 "Setting TZ holds \"abc\", which is not a number",
                                 [](const ControlPanel& p) {
                                   EXPECT_EQ(p.controls.TimeZone.list_index(), -1);
                                   EXPECT_EQ(p.state.Sign, 0);
                                   EXPECT_EQ(p.state.Hr, 0);
                                   EXPECT_EQ(p.state.Mn, 0);
                                 }},
                      BadSetting{"TimeZoneEmpty", Setting::TZ, "", "Setting TZ holds \"\", which is not a number",
                                 [](const ControlPanel& p) { EXPECT_EQ(p.controls.TimeZone.list_index(), -1); }},
                      BadSetting{"TimeZoneBeyondSixteenBits", Setting::TZ, "40000",
                                 "Setting TZ holds \"40000\", which is outside the range -32768 to 32767",
                                 [](const ControlPanel& p) { EXPECT_EQ(p.controls.TimeZone.list_index(), -1); }},
                      BadSetting{"TimeZoneOutsideTheList", Setting::TZ, "49",
                                 "Setting TZ holds \"49\", which is not a time zone in the list",
                                 [](const ControlPanel& p) {
                                   EXPECT_EQ(p.controls.TimeZone.list_index(), -1);
                                   EXPECT_EQ(p.state.Sign, 0);
                                 }},
                      BadSetting{"PortNotANumber", Setting::Qorcomm, "abc",
                                 "Setting Qorcomm holds \"abc\", which is not a number",
                                 [](const ControlPanel& p) {
                                   EXPECT_EQ(p.state.CommNum, 0);
                                   EXPECT_EQ(p.controls.CommSel.list_index(), -1);
                                   EXPECT_FALSE(p.io.port.is_open());
                                 }},
                      BadSetting{"PortZero", Setting::Qorcomm, "0",
                                 "Setting Qorcomm holds \"0\", which is not a serial port in the list",
                                 [](const ControlPanel& p) {
                                   EXPECT_EQ(p.controls.CommSel.list_index(), -1);
                                   EXPECT_FALSE(p.io.port.is_open());
                                 }},
                      BadSetting{"PortAboveTwentyFour", Setting::Qorcomm, "25",
                                 "Setting Qorcomm holds \"25\", which is not a serial port in the list",
                                 [](const ControlPanel& p) {
                                   EXPECT_EQ(p.controls.CommSel.list_index(), -1);
                                   EXPECT_FALSE(p.io.port.is_open());
                                 }},
                      BadSetting{"TickNotZeroOneOrTwo", Setting::Enabled, "3",
                                 "Setting Enabled holds \"3\", which is not 0 (unticked), 1 (ticked) or 2 (greyed)",
                                 [](const ControlPanel& p) { EXPECT_EQ(p.controls.UpdateEnable.value(), 0); }},
                      BadSetting{"ReceiverTypeRefused", Setting::RecVersion, "5",
                                 "Setting RecVersion holds \"5\", which is not a receiver type in the list",
                                 [](const ControlPanel& p) { EXPECT_EQ(p.controls.Version.list_index(), -1); }},
                      BadSetting{"TimeModeRefused", Setting::UtcMode, "2",
                                 "Setting UtcMode holds \"2\", which is not a time mode in the list",
                                 [](const ControlPanel& p) {
                                   EXPECT_EQ(p.controls.TimeMode.list_index(), -1);
                                   EXPECT_EQ(p.controls.TimeMode.text(), "Combo1");
                                 }},
                      BadSetting{"RelayMinuteRefused", Setting::Min2, "60",
                                 "Setting Min2 holds \"60\", which is not a minute in the list",
                                 [](const ControlPanel& p) { EXPECT_EQ(p.controls.RlyMin[2].list_index(), -1); }},
                      // An edited file's text shown as it would read in the controls, its
                      // escape sequence made visible.
                      BadSetting{"PortWithEscapeAndLetter", Setting::Qorcomm, "\x1b[2J\xe9",
                                 "Setting Qorcomm holds \"\\x1b[2J\xc3\xa9\", which is not a number",
                                 [](const ControlPanel& p) { EXPECT_EQ(p.controls.CommSel.list_index(), -1); }},
                      BadSetting{"LastStepFails", Setting::Sec3, "x", "Setting Sec3 holds \"x\", which is not a number",
                                 [](const ControlPanel& p) { EXPECT_EQ(p.controls.RlySec[3].list_index(), -1); }},
                      // What the file holds is quoted: a control character in it
                      // reaches no terminal and no box raw.
                      BadSetting{"ControlCharactersAreShownEscaped", Setting::TZ, "2\x1b[2J",
                                 "Setting TZ holds \"2\\x1b[2J\", which is not a number",
                                 [](const ControlPanel& p) { EXPECT_EQ(p.controls.TimeZone.list_index(), -1); }},
                      // An order that is neither counts as not known: it is learned.
                      BadSetting{"DateOrderNeitherWay", Setting::DateOrder, "sideways",
                                 "Setting DateOrder holds \"sideways\", which is neither month-first nor day-first. "
                                 "Tarvel reads the master clock's date as if it were not set, and learns the order "
                                 "from a date with a day above 12",
                                 [](const ControlPanel& p) { EXPECT_FALSE(p.date_order.has_value()); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Startup, TwoBadSettingsGiveTwoBoxesInStepOrder) {
  // Stored in the reverse of their steps' order.
  stored(Setting::Sec1, "99");
  stored(Setting::TZ, "abc");

  Form_Load(f.panel);

  EXPECT_EQ(events(), (std::vector<std::string>{"beep", "box: Setting TZ holds \"abc\", which is not a number", "beep",
                                                "box: Setting Sec1 holds \"99\", which is not a second in the list"}));
  expect_restored_defaults_except(f.panel, {Setting::TZ, Setting::Sec1});
}

TEST_F(Startup, EmptyOffsetAndCableAreEncodedWithoutAChange) {
  stored(Setting::MilliOffset, "");
  stored(Setting::CableFeet, "");
  stored(Setting::UpdatePeriod, "");
  // Left over so that the derivations of steps 14, 17 and 19 can be seen.
  s.OffsetBytes = {1, 2, 3, 4};
  s.CableBytes = {5, 6};
  s.UpdateRate = 9;

  Form_Load(f.panel);

  EXPECT_TRUE(events().empty());
  EXPECT_EQ(c.MilliOffset.text(), "");
  EXPECT_EQ(s.OffsetBytes, (std::array<std::int32_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(c.CableDelay.text(), "");
  EXPECT_EQ(s.CableBytes, (std::array<std::int32_t, 2>{0, 0}));
  EXPECT_EQ(c.UpdateVal.text(), "");
  EXPECT_EQ(s.UpdateRate, 1);
  // No Change ran, so nothing rewrote the empty period.
  EXPECT_EQ(f.saved(Setting::UpdatePeriod), "");
  EXPECT_EQ(f.saved(Setting::MilliOffset), "");
}

TEST_F(Startup, UpdatePeriodZeroGivesRateOne) {
  stored(Setting::UpdatePeriod, "0");

  Form_Load(f.panel);

  EXPECT_TRUE(events().empty());
  EXPECT_EQ(c.UpdateVal.text(), "0");
  EXPECT_EQ(s.UpdateRate, 1);
  EXPECT_EQ(f.saved(Setting::UpdatePeriod), "1");
}

TEST_F(Startup, StoredIntegersAreReadWholeAndRoundedHalfToEven) {
  stored(Setting::TZ, " 26 ");
  stored(Setting::RecVersion, "2.5");
  stored(Setting::Min1, "7.5");
  stored(Setting::Sec0, "-0");

  Form_Load(f.panel);

  EXPECT_TRUE(events().empty());
  EXPECT_EQ(c.TimeZone.list_index(), 26);
  EXPECT_EQ(s.Sign, 0);
  EXPECT_EQ(s.Hr, 1);
  EXPECT_EQ(c.Version.list_index(), 2);
  EXPECT_EQ(f.saved(Setting::RecVersion), "2");
  EXPECT_EQ(c.RlyMin[1].list_index(), 8);
  EXPECT_EQ(c.RlySec[0].list_index(), 0);
}

TEST_F(Startup, OffsetAboveTheLimitIsClampedAndEncoded) {
  stored(Setting::MilliOffset, "500");

  Form_Load(f.panel);

  EXPECT_TRUE(events().empty());
  EXPECT_EQ(c.MilliOffset.text(), " 400");
  // 600 ms as nanoseconds: 600,000,000 = 0x23C34600.
  EXPECT_EQ(s.OffsetBytes, (std::array<std::int32_t, 4>{0x00, 0x46, 0xC3, 0x23}));
}

TEST_F(Startup, PortThatCannotOpenIsReportedByThePortSelectionOnly) {
  stored(Setting::Qorcomm, "2");

  Form_Load(f.panel);

  const auto boxes = f.alerts.boxes();
  ASSERT_EQ(boxes.size(), 1u) << "the startup trap sees no failure";
  EXPECT_NE(boxes[0].find("Com2"), std::string::npos) << boxes[0];
  EXPECT_EQ(c.CommSel.list_index(), 1);
  EXPECT_FALSE(f.port.is_open());
  EXPECT_EQ(s.PortError, 1);
  EXPECT_EQ(f.saved(Setting::Qorcomm), "2");
  expect_restored_defaults_except(f.panel, {Setting::Qorcomm});
}

// Feeding the time service while Tarvel sets the clock itself: the advice
// names the tick box where there is a window, the settings file's key
// where there is none.
TEST_F(Startup, TwoSteeringTheClockAreToldWhatToChangeWhereTarvelRuns) {
  stored(Setting::Enabled, "1");
  // The feeds are made from [TimeService] before the Load; one standing
  // feed is all the warning looks at.
  f.panel.timing.feeds.emplace_back();
  for (const bool without_window : {false, true}) {
    SCOPED_TRACE(without_window ? "without a window" : "with a window");
    f.alerts.events.clear();
    f.panel.without_window = without_window;
    Form_Load(f.panel);
    warn_of_two_steering_the_clock(f.panel);
    const auto boxes = f.alerts.boxes();
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    const std::string advice = without_window ? "Set Enabled=0 under [Startup] to leave the clock to the time service"
                                              : "Untick \"Enable Time Update\"";
    EXPECT_NE(boxes[0].find(advice), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[0].find(without_window ? "Enable Time Update" : "[Startup]"), std::string::npos) << boxes[0];
  }
}

TEST_F(Startup, AFailureInsideARaisedHandlerIsReportedAndTheSequenceGoesOn) {
  // A handler without a trap of its own that fails on what it was given.
  c.Version.on_click = [] { throw Failure("the receiver type could not be taken"); };

  Form_Load(f.panel);

  EXPECT_EQ(events(), (std::vector<std::string>{"beep", "box: the receiver type could not be taken"}));
  EXPECT_EQ(c.Version.list_index(), 1);
  expect_restored_defaults_except(f.panel, {Setting::RecVersion});
}

TEST_F(Startup, AfterTheLoadFramesOnTheSavedPortReachTheDisplay) {
  Form_Load(f.panel);
  ASSERT_TRUE(f.port.is_open());

  // Two frames: the display follows each, and the countdown primed at 2
  // sets the clock at the second.
  com1.write("12-16-26      23:59:58\r");
  ASSERT_TRUE(testing::pump_until([&] { return c.Timedis.caption() == "12-16-2026     23:59:58"; }))
      << c.Timedis.caption();
  EXPECT_TRUE(f.clock.calls.empty());
  com1.write("12-16-26      23:59:59\r");
  ASSERT_TRUE(testing::pump_until([&] { return !f.clock.calls.empty(); }));
  EXPECT_EQ(f.clock.calls, (std::vector<std::string>{"set 2026-12-16 23:59:59"}));
  EXPECT_EQ(s.Secctr, 10);
}

TEST_F(Startup, DateOrderSetIsTheOrderOfTheMasterClocksDate) {
  for (const auto& [text, order] : {std::pair<std::string, Order>{"day-first", DayMonthOrder::day_first},
                                    {" month-first ", DayMonthOrder::month_first},
                                    {"", std::nullopt}}) {
    stored(Setting::DateOrder, text);
    f.panel.date_order.reset();
    Form_Load(f.panel);
    EXPECT_EQ(f.panel.date_order, order) << text;
    EXPECT_TRUE(f.alerts.boxes().empty()) << ::testing::PrintToString(f.alerts.events);
  }
}

// Two that steer one clock: Tarvel feeding the time service while it may
// set the clock itself (a box: the settings contradict each other); or,
// feeding nothing, the kernel saying a time service keeps the clock
// synchronised (a notice, once at the start: a usual desktop).
struct SteeringCase {
  const char* name;
  const char* enabled;
  bool feed_set;
  bool synchronised;
  const char* box;     // a piece of it, or "" for none
  const char* notice;  // a piece of it, or "" for none
};

void PrintTo(const SteeringCase& c, std::ostream* os) { *os << c.name; }

class StartupSteering : public Startup, public ::testing::WithParamInterface<SteeringCase> {};

TEST_P(StartupSteering, SaysOnceWhenTwoWouldSteerTheClock) {
  const SteeringCase& c = GetParam();
  stored(Setting::Enabled, c.enabled);
  // The feeds are made from [TimeService] after the Load; one standing feed
  // is all the warning looks at.
  if (c.feed_set) f.panel.timing.feeds.emplace_back();
  f.clock.synchronised = c.synchronised;

  Form_Load(f.panel);
  warn_of_two_steering_the_clock(f.panel);

  const auto boxes = f.alerts.boxes();
  const auto& notices = f.notifier.notices;
  if (std::string(c.box).empty()) {
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
  } else {
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_NE(boxes[0].find(c.box), std::string::npos) << boxes[0];
  }
  if (std::string(c.notice).empty()) {
    EXPECT_TRUE(notices.empty()) << ::testing::PrintToString(notices);
  } else {
    ASSERT_EQ(notices.size(), 1u) << ::testing::PrintToString(notices);
    EXPECT_NE(notices[0].find(c.notice), std::string::npos) << notices[0];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartupSteering,
    ::testing::Values(SteeringCase{"FeedAndUpdatesGiveABox", "1", true, false, "the two would take turns", ""},
                      SteeringCase{"FeedAndUpdatesOnASynchronisedClockGiveTheBoxAlone", "1", true, true,
                                   "the two would take turns", ""},
                      SteeringCase{"ASynchronisedClockWithUpdatesIsToldOnce", "1", false, true, "",
                                   "chronyd, ntpd or systemd-timesyncd"},
                      SteeringCase{"ASynchronisedClockWithoutUpdatesIsNotTold", "0", false, true, "", ""},
                      SteeringCase{"AnUnsynchronisedClockWithUpdatesIsNotTold", "1", false, false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvel
