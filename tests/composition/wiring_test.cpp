// Every event of the model's controls and of the port reaches its handler once
// wire_handlers has run, and none does before.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/headless_panel.h"
#include "composition/wiring.h"

namespace tarvel {
namespace {

using testing::HeadlessPanel;

using Written = std::vector<std::pair<std::string, std::string>>;

struct WiringCase {
  const char* name;
  std::function<void(ControlPanel&)> raise;
  std::function<void(const HeadlessPanel&)> check;
};

class Wiring : public ::testing::TestWithParam<WiringCase> {};

TEST_P(Wiring, EventReachesItsHandler) {
  const WiringCase& c = GetParam();
  HeadlessPanel h;
  wire_handlers(h.panel);
  c.raise(h.panel);
  c.check(h);
}

TEST_P(Wiring, NothingHappensBeforeWiring) {
  const WiringCase& c = GetParam();
  HeadlessPanel h;
  c.raise(h.panel);
  EXPECT_TRUE(h.store.saves.empty());
  EXPECT_TRUE(h.alerts.events.empty());
  EXPECT_TRUE(h.notifier.notices.empty());
  EXPECT_EQ(h.panel.state.Sign, 0);
  EXPECT_EQ(h.panel.state.CableBytes[0], 0);
  EXPECT_EQ(h.panel.state.OffsetBytes[1], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Events, Wiring,
    ::testing::Values(
        WiringCase{"CommSelClickSelectsThePort", [](ControlPanel& p) { p.controls.CommSel.set_list_index(2); },
                   [](const HeadlessPanel& h) {
                     EXPECT_EQ(h.panel.state.CommNum, 3);
                     EXPECT_EQ(h.port.port_number(), 3);
                     EXPECT_EQ(h.panel.state.PortError, 1) << "this port never opens";
                   }},
        WiringCase{"UpdateValChangeSetsTheRate", [](ControlPanel& p) { p.controls.UpdateVal.set_text("25"); },
                   [](const HeadlessPanel& h) {
                     EXPECT_EQ(h.panel.state.UpdateRate, 25);
                     EXPECT_EQ(h.store.saves, (Written{{key(Setting::UpdatePeriod), "25"}}));
                   }},
        WiringCase{"UpdateEnableClickSavesTheTick", [](ControlPanel& p) { p.controls.UpdateEnable.set_value(1); },
                   [](const HeadlessPanel& h) { EXPECT_EQ(h.store.saves, (Written{{key(Setting::Enabled), "1"}})); }},
        WiringCase{"TimeZoneClickEncodes", [](ControlPanel& p) { p.controls.TimeZone.set_list_index(43); },
                   [](const HeadlessPanel& h) {
                     EXPECT_EQ(h.panel.state.Sign, 0);
                     EXPECT_EQ(h.panel.state.Hr, 9);
                     EXPECT_EQ(h.panel.state.Mn, 30);
                   }},
        WiringCase{"MilliOffsetChangeEncodes", [](ControlPanel& p) { p.controls.MilliOffset.set_text("-1"); },
                   [](const HeadlessPanel& h) {
                     // 1 ms = 1,000,000 ns = 0x000F4240.
                     EXPECT_EQ(h.panel.state.OffsetBytes, (std::array<std::int32_t, 4>{0x40, 0x42, 0x0F, 0x00}));
                   }},
        WiringCase{"CableDelayChangeEncodes", [](ControlPanel& p) { p.controls.CableDelay.set_text("25"); },
                   [](const HeadlessPanel& h) { EXPECT_EQ(h.panel.state.CableBytes[0], 38); }},
        WiringCase{"VersionClickSaves", [](ControlPanel& p) { p.controls.Version.set_list_index(2); },
                   [](const HeadlessPanel& h) { EXPECT_EQ(h.store.saves, (Written{{key(Setting::RecVersion), "2"}})); }},
        WiringCase{"TimeModeClickSaves", [](ControlPanel& p) { p.controls.TimeMode.set_list_index(0); },
                   [](const HeadlessPanel& h) { EXPECT_EQ(h.store.saves, (Written{{key(Setting::UtcMode), "0"}})); }},
        WiringCase{"UpdateValKeyPressFilters",
                   [](ControlPanel& p) {
                     p.controls.UpdateVal.type('7');
                     p.controls.UpdateVal.type('x');
                     p.controls.UpdateVal.type('-');
                   },
                   [](const HeadlessPanel& h) { EXPECT_EQ(h.panel.controls.UpdateVal.text(), "7"); }},
        WiringCase{"CableDelayKeyPressFilters",
                   [](ControlPanel& p) {
                     p.controls.CableDelay.type('-');
                     p.controls.CableDelay.type('.');
                     p.controls.CableDelay.type('3');
                   },
                   [](const HeadlessPanel& h) { EXPECT_EQ(h.panel.controls.CableDelay.text(), "3"); }},
        WiringCase{"MilliOffsetKeyPressFilters",
                   [](ControlPanel& p) {
                     p.controls.MilliOffset.type('-');
                     p.controls.MilliOffset.type('+');
                     p.controls.MilliOffset.type('5');
                   },
                   [](const HeadlessPanel& h) { EXPECT_EQ(h.panel.controls.MilliOffset.text(), "-5"); }},
        // The buttons reach their handlers: before the load no time mode and no
        // relay time is chosen, which SEND and SEND TIMES say; with no tray icon
        // HIDE keeps the window and says why.
        WiringCase{"SendButtonClickSends", [](ControlPanel& p) { p.controls.SendButton.click(); },
                   [](const HeadlessPanel& h) {
                     ASSERT_EQ(h.alerts.boxes().size(), 1u);
                     EXPECT_NE(h.alerts.boxes()[0].find("Time Mode"), std::string::npos);
                   }},
        WiringCase{"SendTimesClickSends", [](ControlPanel& p) { p.controls.SendTimes.click(); },
                   [](const HeadlessPanel& h) {
                     ASSERT_EQ(h.alerts.boxes().size(), 1u);
                     EXPECT_NE(h.alerts.boxes()[0].find("relay closure times"), std::string::npos);
                   }},
        WiringCase{"HideClickHides", [](ControlPanel& p) { p.controls.Hide.click(); },
                   [](const HeadlessPanel& h) {
                     EXPECT_TRUE(h.window_handle.visible);
                     EXPECT_EQ(h.alerts.boxes().size(), 1u);
                   }},
        WiringCase{"Picture1MouseMoveRestores", [](ControlPanel& p) { p.controls.Picture1.mouse_move(514 * 15.0); },
                   [](const HeadlessPanel& h) { EXPECT_EQ(h.window_handle.restores, 1); }},
        WiringCase{"PortReopenedIsTold", [](ControlPanel& p) {
                     if (p.io.port.on_reopened) p.io.port.on_reopened();
                   },
                   [](const HeadlessPanel& h) { ASSERT_EQ(h.notifier.notices.size(), 1u); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WiringPort, ReceiveHandlerRunsOnEveryPortEvent) {
  // The receive handler reads nothing from a closed port; that the event is
  // connected at all is what counts here (the pseudo-terminal tests show the
  // frames arriving).
  HeadlessPanel h;
  EXPECT_FALSE(h.port.on_comm);
  wire_handlers(h.panel);
  ASSERT_TRUE(h.port.on_comm);
  // With the port closed the handler changes nothing.
  h.panel.state.RxWindow[22] = "x";
  h.port.on_comm();
  EXPECT_EQ(h.panel.state.RxWindow[22], "x");
}

}  // namespace
}  // namespace tarvel
