// Every event of the model's controls and of the port reaches its handler once
// wire_handlers has run, and none does before: each row raises one event and
// checks what its handler changes, wired and unwired.
#include "composition/wiring.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/feeding_port.h"
#include "support/headless_panel.h"

namespace tarvel {
namespace {

using testing::HeadlessPanel;

using Written = std::vector<std::pair<std::string, std::string>>;

// One row per event: the name labels the instance, raise triggers the event, and the two checks
// read the same HeadlessPanel after a wired run and after an unwired run.
struct WiringCase {
  // Becomes the instance's name through the naming lambda that ends the instantiation, so each
  // must be unique and made only of letters, digits and underscores, as googletest requires.
  const char* name;
  // Acts only on the ControlPanel, the way a user or the port would, so the same raise serves both
  // tests.
  std::function<void(ControlPanel&)> raise;
  // What the handler did.
  std::function<void(const HeadlessPanel&)> wired;
  // The same fields as the program left them: no handler ran.
  std::function<void(const HeadlessPanel&)> unwired;
};

// No state of its own: each test builds a fresh HeadlessPanel, so no row sees another row's
// effects.
class Wiring : public ::testing::TestWithParam<WiringCase> {};

// Wiring must come before the raise, since wire_handlers is what attaches the handlers.
TEST_P(Wiring, EventReachesItsHandler) {
  const WiringCase& c = GetParam();
  HeadlessPanel h;
  wire_handlers(h.panel);
  c.raise(h.panel);
  c.wired(h);
}

// The same raise with no wiring. Besides the row's own unwired check, no save, alert or notice may
// appear for any row.
TEST_P(Wiring, NothingHappensBeforeWiring) {
  const WiringCase& c = GetParam();
  HeadlessPanel h;
  c.raise(h.panel);
  c.unwired(h);
  EXPECT_TRUE(h.store.saves.empty());
  EXPECT_TRUE(h.alerts.events.empty());
  EXPECT_TRUE(h.notifier.notices.empty());
}

// Shared unwired check for the rows whose only wired effect is a save.
const auto nothing_saved = [](const HeadlessPanel& h) { EXPECT_TRUE(h.store.saves.empty()); };

INSTANTIATE_TEST_SUITE_P(
    Events, Wiring,
    ::testing::Values(
        WiringCase{"CommSelClickSelectsThePort", [](ControlPanel& p) { p.controls.CommSel.set_list_index(2); },
                   [](const HeadlessPanel& h) {
                     // Index 2 yields port 3 in both the state and the port, and the failed open
                     // is kept as PortError 1.
                     EXPECT_EQ(h.panel.state.CommNum, 3);
                     EXPECT_EQ(h.port.port_number(), 3);
                     EXPECT_EQ(h.panel.state.PortError, 1) << "this port never opens";
                   },
                   [](const HeadlessPanel& h) {
                     // Unwired, the state and the port keep their starting 0.
                     EXPECT_EQ(h.panel.state.CommNum, 0);
                     EXPECT_EQ(h.port.port_number(), 0);
                     EXPECT_EQ(h.panel.state.PortError, 0);
                   }},
        WiringCase{"UpdateValChangeSetsTheRate", [](ControlPanel& p) { p.controls.UpdateVal.set_text("25"); },
                   [](const HeadlessPanel& h) {
                     // The text "25" is read into UpdateRate and written back, as the same text,
                     // as the one save under the UpdatePeriod key.
                     EXPECT_EQ(h.panel.state.UpdateRate, 25);
                     EXPECT_EQ(h.store.saves, (Written{{key(Setting::UpdatePeriod), "25"}}));
                   },
                   [](const HeadlessPanel& h) { EXPECT_EQ(h.panel.state.UpdateRate, 0); }},
        WiringCase{"UpdateEnableClickSavesTheTick", [](ControlPanel& p) { p.controls.UpdateEnable.set_value(1); },
                   [](const HeadlessPanel& h) {
                     // Ticking the box writes its value 1 as text under the Enabled key, and
                     // nothing else is saved.
                     EXPECT_EQ(h.store.saves, (Written{{key(Setting::Enabled), "1"}}));
                   },
                   nothing_saved},
        WiringCase{"TimeZoneClickEncodes", [](ControlPanel& p) { p.controls.TimeZone.set_list_index(43); },
                   [](const HeadlessPanel& h) {
                     // List index 43 is encoded as a sign flag of 0, 9 hours and 30 minutes.
                     EXPECT_EQ(h.panel.state.Sign, 0);
                     EXPECT_EQ(h.panel.state.Hr, 9);
                     EXPECT_EQ(h.panel.state.Mn, 30);
                   },
                   [](const HeadlessPanel& h) {
                     EXPECT_EQ(h.panel.state.Hr, 0);
                     EXPECT_EQ(h.panel.state.Mn, 0);
                   }},
        WiringCase{"MilliOffsetChangeEncodes", [](ControlPanel& p) { p.controls.MilliOffset.set_text("-1"); },
                   [](const HeadlessPanel& h) {
                     // 1 ms = 1,000,000 ns = 0x000F4240.
                     EXPECT_EQ(h.panel.state.OffsetBytes, (std::array<std::int32_t, 4>{0x40, 0x42, 0x0F, 0x00}));
                   },
                   [](const HeadlessPanel& h) {
                     // Unwired, all four bytes stay zero; wired, they hold the existing comment's
                     // value least significant byte first.
                     EXPECT_EQ(h.panel.state.OffsetBytes, (std::array<std::int32_t, 4>{0, 0, 0, 0}));
                   }},
        WiringCase{"CableDelayChangeEncodes", [](ControlPanel& p) { p.controls.CableDelay.set_text("25"); },
                   [](const HeadlessPanel& h) { EXPECT_EQ(h.panel.state.CableBytes[0], 38); },
                   [](const HeadlessPanel& h) { EXPECT_EQ(h.panel.state.CableBytes[0], 0); }},
        WiringCase{"VersionClickSaves", [](ControlPanel& p) { p.controls.Version.set_list_index(2); },
                   [](const HeadlessPanel& h) {
                     // The chosen index 2 is saved as the text "2" under RecVersion.
                     EXPECT_EQ(h.store.saves, (Written{{key(Setting::RecVersion), "2"}}));
                   },
                   nothing_saved},
        WiringCase{"TimeModeClickSaves", [](ControlPanel& p) { p.controls.TimeMode.set_list_index(0); },
                   [](const HeadlessPanel& h) {
                     // Index 0 is saved too, so a zero index still produces a write.
                     EXPECT_EQ(h.store.saves, (Written{{key(Setting::UtcMode), "0"}}));
                   },
                   nothing_saved},
        // Unwired, a box takes every character: no filter runs.
        WiringCase{"UpdateValKeyPressFilters",
                   [](ControlPanel& p) {
                     // Keys arrive one at a time through the box's key hook; wired, only the digit
                     // survives, and both the letter and the minus are refused.
                     for (char c : std::string("7x-")) p.controls.UpdateVal.type(c);
                   },
                   [](const HeadlessPanel& h) { EXPECT_EQ(h.panel.controls.UpdateVal.text(), "7"); },
                   [](const HeadlessPanel& h) { EXPECT_EQ(h.panel.controls.UpdateVal.text(), "7x-"); }},
        WiringCase{"CableDelayKeyPressFilters",
                   [](ControlPanel& p) {
                     // Wired, the minus and the point are both refused and only the digit stays.
                     for (char c : std::string("-.3")) p.controls.CableDelay.type(c);
                   },
                   [](const HeadlessPanel& h) { EXPECT_EQ(h.panel.controls.CableDelay.text(), "3"); },
                   [](const HeadlessPanel& h) { EXPECT_EQ(h.panel.controls.CableDelay.text(), "-.3"); }},
        WiringCase{"MilliOffsetKeyPressFilters",
                   [](ControlPanel& p) {
                     // Wired, a leading minus is accepted but the plus is not, giving "-5".
                     for (char c : std::string("-+5")) p.controls.MilliOffset.type(c);
                   },
                   [](const HeadlessPanel& h) { EXPECT_EQ(h.panel.controls.MilliOffset.text(), "-5"); },
                   [](const HeadlessPanel& h) { EXPECT_EQ(h.panel.controls.MilliOffset.text(), "-+5"); }},
        // The buttons reach their handlers: before the load no time mode and no
        // relay time is chosen, which SEND and SEND TIMES say; with no tray icon
        // HIDE keeps the window and says why.
        WiringCase{"SendButtonClickSends", [](ControlPanel& p) { p.controls.SendButton.click(); },
                   [](const HeadlessPanel& h) {
                     // ASSERT first, so that the [0] below is never read from an empty list.
                     ASSERT_EQ(h.alerts.boxes().size(), 1u);
                     EXPECT_NE(h.alerts.boxes()[0].find("Time Mode"), std::string::npos);
                   },
                   [](const HeadlessPanel& h) { EXPECT_TRUE(h.panel.state.CmdList[1].empty()); }},
        WiringCase{"SendTimesClickSends", [](ControlPanel& p) { p.controls.SendTimes.click(); },
                   [](const HeadlessPanel& h) {
                     // The one message names the relay closure times that are not yet chosen.
                     ASSERT_EQ(h.alerts.boxes().size(), 1u);
                     EXPECT_NE(h.alerts.boxes()[0].find("relay closure times"), std::string::npos);
                   },
                   nothing_saved},
        WiringCase{"HideClickHides",
                   [](ControlPanel& p) {
                     // Settime is filled first so the unwired check can show that no handler
                     // cleared or changed it.
                     p.controls.Settime.set_text("123456");
                     p.controls.Hide.click();
                   },
                   [](const HeadlessPanel& h) {
                     // The window stays visible, and one message box gives the reason.
                     EXPECT_TRUE(h.window_handle.visible);
                     EXPECT_EQ(h.alerts.boxes().size(), 1u);
                   },
                   [](const HeadlessPanel& h) { EXPECT_EQ(h.panel.controls.Settime.text(), "123456"); }},
        WiringCase{"Picture1MouseMoveRestores", [](ControlPanel& p) { p.controls.Picture1.mouse_move(514 * 15.0); },
                   [](const HeadlessPanel& h) { EXPECT_EQ(h.window_handle.restores, 1); },
                   [](const HeadlessPanel& h) { EXPECT_EQ(h.window_handle.restores, 0); }},
        WiringCase{"TimedisDblClickShowsTheTimeQuality", [](ControlPanel& p) { p.controls.Timedis.double_click(); },
                   [](const HeadlessPanel& h) { EXPECT_EQ(h.window_handle.time_quality_shows, 1); },
                   [](const HeadlessPanel& h) { EXPECT_EQ(h.window_handle.time_quality_shows, 0); }},
        WiringCase{"PortReopenedIsTold",
                   [](ControlPanel& p) {
                     // on_reopened stays empty until wire_handlers sets it, and calling an empty
                     // std::function throws bad_function_call, so in the unwired run nothing is
                     // called.
                     if (p.io.port.on_reopened) p.io.port.on_reopened();
                   },
                   [](const HeadlessPanel& h) {
                     // Exactly one log line; if it lacks the word, the streamed line is printed
                     // whole.
                     ASSERT_EQ(h.log.lines.size(), 1u);
                     EXPECT_NE(h.log.lines[0].find("reopened"), std::string::npos) << h.log.lines[0];
                   },
                   [](const HeadlessPanel& h) { EXPECT_TRUE(h.log.lines.empty()); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The port feeds bytes to its on_comm hook, so a whole frame travels the same receive road as
// device input.
TEST(WiringPort, EveryPortEventRunsTheReceiveRoad) {
  testing::PanelOnDoubles<testing::FeedingPort> p;
  wire_handlers(p.panel);
  // Without the hook the fed frame would reach no handler, and the checks below would fail for an
  // unrelated reason.
  ASSERT_TRUE(p.port.on_comm);
  const std::string frame = "12-16-26  LOC 23:59:58\r";
  p.port.feed(frame);
  // The frame is 23 characters long, so its closing carriage return lands in slot 22 of RxWindow.
  EXPECT_EQ(p.panel.state.RxWindow[22], "\r");
  // The caption writes the two-digit year 26 as 2026 and pads the gap before the time.
  EXPECT_EQ(p.panel.controls.Timedis.caption(), "12-16-2026     23:59:58");
}

// What the link finds reaches the timing's figures once wired: the frames,
// what the clock update did at each, a frame that failed the test, and why
// no frame comes.
TEST(WiringPort, TheTimingKeepsWhatTheLinkHandsIt) {
  testing::PanelOnDoubles<testing::FeedingPort> p;
  wire_handlers(p.panel);
  // These are set before feeding so that the clock update runs on these frames, as last_update
  // below shows.
  p.panel.state.UpdateRate = 1;
  p.panel.state.Secctr = 2;
  p.panel.controls.UpdateEnable.set_value(1);
  // Three frames: the middle one has an x after the date and fails the test, so two are received
  // and one is failed.
  p.port.feed("12-16-26  LOC 23:59:58\r12-16-26x LOC 23:59:59\r12-16-26  LOC 23:59:59\r");
  const TimingState& timing = p.panel.timing;
  EXPECT_EQ(timing.frames_received, 2u);
  EXPECT_EQ(timing.frames_failed_test, 1u);
  ASSERT_TRUE(timing.last_update.has_value());
  // An rfind from position 0 checks that the result starts with the prefix; the size of the step
  // is not checked.
  EXPECT_EQ(timing.last_update->result.rfind("set, a step of ", 0), 0u) << timing.last_update->result;
  // The device fails twice in a row: lost, and said why.
  p.port.fail_reads = true;
  // With reads failing, this event leaves a link problem text that says why no frame comes.
  p.port.raise(2);
  EXPECT_NE(timing.link_problem.find("the device fails again as soon as it is opened"), std::string::npos)
      << timing.link_problem;
}

}  // namespace
}  // namespace tarvel
