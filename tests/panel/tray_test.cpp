// The tray record, HIDE, the restore on a left-button release and the unload.
#include "panel/tray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>

#include "composition/startup.h"
#include "support/headless_panel.h"

namespace tarvel {
namespace {

using testing::HeadlessPanel;

// The first eight steps of the load, as the startup runs them.
void add_icon_as_at_load(ControlPanel& panel) {
  // The record is filled field by field before add_tray_icon hands it over; the TrayRecord tests
  // compare the bytes handed over with the panel's record, so every fill must come first.
  fill_tray_size(panel);
  fill_tray_window(panel);
  fill_tray_id(panel);
  fill_tray_flags(panel);
  fill_tray_callback(panel);
  fill_tray_icon(panel);
  fill_tray_tip(panel);
  add_tray_icon(panel);
}

// Reads four bytes as a little-endian 32-bit value, lowest byte first: bytes 88, 0, 0, 0 at offset
// 0 give 88. The offset must leave four bytes inside the 88.
std::uint32_t uint32_at(const std::array<std::uint8_t, 88>& bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

TEST(TrayRecord, FilledRecordHasTheEightyEightByteLayout) {
  HeadlessPanel h;
  add_icon_as_at_load(h.panel);
  const auto bytes = h.panel.TrayIcon.bytes();

  // Little-endian fields at 0..20, the single-byte tip at 24.
  EXPECT_EQ(bytes[0], 88);
  EXPECT_EQ(bytes[1], 0);
  // cbSize holds the record's own length, 88.
  EXPECT_EQ(uint32_at(bytes, 0), 88u);
  EXPECT_NE(uint32_at(bytes, 4), 0u) << "hWnd";
  EXPECT_EQ(uint32_at(bytes, 8), 1u) << "uID";
  EXPECT_EQ(uint32_at(bytes, 12), 7u) << "uFlags";
  EXPECT_EQ(bytes[16], 0x00);
  EXPECT_EQ(bytes[17], 0x02);
  // Bytes 0x00 and 0x02 read little-endian give 0x0200, that is 2 × 256 = 512.
  EXPECT_EQ(uint32_at(bytes, 16), 512u) << "uCallbackMessage";
  EXPECT_NE(uint32_at(bytes, 20), 0u) << "hIcon";

  // The tip field runs from offset 24 to the end, 64 bytes: the seven letters of "Velmara", one
  // NUL and 56 blanks make 7 + 1 + 56 = 64.
  const std::string tip(bytes.begin() + 24, bytes.end());
  EXPECT_EQ(tip, std::string("Velmara") + '\0' + std::string(56, ' '));
  // tip() stops at the first NUL, so the blanks after it are not part of the tip.
  EXPECT_EQ(h.panel.TrayIcon.tip(), "Velmara");

  // The icon was handed to the notification area once, with this record.
  ASSERT_EQ(h.tray.added.size(), 1u);
  EXPECT_EQ(h.tray.added[0].bytes(), bytes);
}

// Each field gets bytes that count up from 1 in little-endian order, so the byte at offset i reads
// i + 1: cbSize 0x04030201 gives 1, 2, 3, 4 at offsets 0 to 3, and tip byte i, at offset 24 + i,
// is 0x19 + i, that is 25 + i.
TEST(TrayRecord, FieldsSitAtTheirOffsetsWhateverTheirValues) {
  TrayIconRecord record;
  record.cbSize = 0x04030201;
  record.hWnd = 0x08070605;
  record.uID = 0x0C0B0A09;
  record.uFlags = 0x100F0E0D;
  record.uCallbackMessage = 0x14131211;
  record.hIcon = 0x18171615;
  for (std::size_t i = 0; i < record.szTip.size(); ++i) record.szTip[i] = static_cast<char>(0x19 + i);
  const auto bytes = record.bytes();
  for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], i + 1) << "offset " << i;
}

// Without a NUL, tip() takes all 64 characters; a NUL in the first place gives an empty tip.
TEST(TrayRecord, TipIsTheWholeFieldWhenItHoldsNoNul) {
  TrayIconRecord record;
  record.szTip.fill('x');
  EXPECT_EQ(record.tip(), std::string(64, 'x'));
  record.szTip[0] = '\0';
  EXPECT_EQ(record.tip(), "");
}

// The tray callback at several display scales: X = message number x twips
// per pixel. Only the left-button release (514) restores, at every scale.
class TrayCallback : public ::testing::TestWithParam<std::tuple<double, int>> {};

TEST_P(TrayCallback, OnlyTheLeftButtonReleaseRestores) {
  // Each run sends X = message × twips per pixel: at 7.5 twips a pixel, message 514 arrives as
  // 3855.
  const auto [twips_per_pixel, message] = GetParam();
  HeadlessPanel h;
  add_icon_as_at_load(h.panel);
  // The handler turns X back into a message with the window handle's twips per pixel, so the scale
  // is set before the call.
  h.window_handle.tpp = twips_per_pixel;
  h.window_handle.visible = false;

  Picture1_MouseMove(h.panel, message * twips_per_pixel);

  const bool restores = message == 514;
  EXPECT_EQ(h.window_handle.visible, restores);
  EXPECT_EQ(h.window_handle.restores, restores ? 1 : 0);
  EXPECT_EQ(h.window_handle.focus_takes, restores ? 1 : 0);
}

// Four scales times messages 512 to 521 (Range leaves out its end) give 40 cases.
INSTANTIATE_TEST_SUITE_P(MouseMessages, TrayCallback,
                         ::testing::Combine(::testing::Values(15.0, 12.0, 10.0, 7.5), ::testing::Range(512, 522)));

TEST(TrayRestore, ReleaseSeenAtFifteenTwipsDoesNotRestoreOnAScreenOfTwelve) {
  // 7710 is 514 x 15; at 12 twips a pixel it is message 642.5, no release.
  HeadlessPanel h;
  h.window_handle.tpp = 12.0;
  h.window_handle.visible = false;
  Picture1_MouseMove(h.panel, 7710.0);
  EXPECT_FALSE(h.window_handle.visible);
}

TEST(TrayRestore, DoubleClickOnAVisibleWindowRestoresTwiceWithoutOtherChange) {
  HeadlessPanel h;
  add_icon_as_at_load(h.panel);
  h.panel.controls.Settime.set_text("120000");
  // With the scale the double starts with, 7710 restores, so that scale is fifteen twips a pixel;
  // the second release restores again and leaves Settime as it was.
  Picture1_MouseMove(h.panel, 7710.0);
  Picture1_MouseMove(h.panel, 7710.0);
  EXPECT_TRUE(h.window_handle.visible);
  EXPECT_EQ(h.window_handle.restores, 2);
  EXPECT_EQ(h.window_handle.focus_takes, 2);
  EXPECT_EQ(h.panel.controls.Settime.text(), "120000");
}

TEST(Hide, WithTheTrayIconHidesAndEmptiesTheTimeAndDateFields) {
  HeadlessPanel h;
  add_icon_as_at_load(h.panel);
  h.panel.controls.Settime.set_text("123456");
  h.panel.controls.Setdate.set_text("121626");
  h.panel.controls.CableDelay.set_text("25");

  // HIDE empties only Settime and Setdate; CableDelay keeps its "25".
  Hide_Click(h.panel);

  EXPECT_FALSE(h.window_handle.visible);
  EXPECT_EQ(h.panel.controls.Settime.text(), "");
  EXPECT_EQ(h.panel.controls.Setdate.text(), "");
  EXPECT_EQ(h.panel.controls.CableDelay.text(), "25");
  EXPECT_TRUE(h.alerts.events.empty());
  EXPECT_EQ(h.tray.added.size(), 1u) << "HIDE sends nothing to the notification area";
  EXPECT_TRUE(h.tray.removed.empty());

  // The icon from the load is still there, so the left-button release brings the window back.
  Picture1_MouseMove(h.panel, 514 * 15.0);
  EXPECT_TRUE(h.window_handle.visible);
}

// Without a tray icon a hidden window could never come back: HIDE keeps it
// and says why, once.
struct NoTrayCase {
  const char* name;
  // Whether the notification area exists when the icon is added at load.
  bool area_at_load;
  // Whether the tray double accepts the icon.
  bool add_succeeds;
  // Whether the area exists when HIDE is pressed; it may differ from the load's.
  bool area_at_hide;
  // Text that must appear in the one box, naming why the window stays.
  const char* reason;
};

class HideWithoutTray : public ::testing::TestWithParam<NoTrayCase> {};

TEST_P(HideWithoutTray, KeepsTheWindowAndTellsOnce) {
  const NoTrayCase& c = GetParam();
  HeadlessPanel h;
  h.tray.has_area = c.area_at_load;
  h.tray.add_succeeds = c.add_succeeds;
  add_icon_as_at_load(h.panel);
  h.tray.has_area = c.area_at_hide;
  h.panel.controls.Settime.set_text("123456");
  h.panel.controls.Setdate.set_text("121626");

  Hide_Click(h.panel);
  // The second press must add no second box; both presses leave the time and date fields filled.
  Hide_Click(h.panel);

  EXPECT_TRUE(h.window_handle.visible);
  EXPECT_EQ(h.panel.controls.Settime.text(), "123456");
  EXPECT_EQ(h.panel.controls.Setdate.text(), "121626");
  const auto boxes = h.alerts.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("The window stays open"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find(c.reason), std::string::npos) << boxes[0];
}

INSTANTIATE_TEST_SUITE_P(Cases, HideWithoutTray,
                         ::testing::Values(NoTrayCase{"NoNotificationArea", false, false, false,
                                                      "no notification area"},
                                           NoTrayCase{"IconRefused", true, false, true, "could not be shown"},
                                           NoTrayCase{"AreaGoneAfterLoad", true, true, false, "no notification area"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A panel that starts after the program (autostart at login): HIDE asks
// whether the icon is shown at the moment it is pressed.
TEST(HideWithALateTray, RefusesBeforeTheAreaAppearsAndHidesOnceItIsThere) {
  HeadlessPanel h;
  h.tray.has_area = false;
  // Form_Load hands the icon over even with no area, which is why the count stays at one through
  // the rest of the test.
  Form_Load(h.panel);
  ASSERT_EQ(h.tray.added.size(), 1u) << "the icon is handed over at load, area or not";
  h.panel.controls.Settime.set_text("123456");

  Hide_Click(h.panel);
  EXPECT_TRUE(h.window_handle.visible);
  ASSERT_EQ(h.alerts.boxes().size(), 1u);
  EXPECT_NE(h.alerts.boxes()[0].find("no notification area"), std::string::npos) << h.alerts.boxes()[0];

  // Once the area appears, the icon from the load counts as shown, and HIDE hides without handing
  // it over again.
  h.tray.has_area = true;
  Hide_Click(h.panel);
  EXPECT_FALSE(h.window_handle.visible);
  EXPECT_EQ(h.panel.controls.Settime.text(), "");
  EXPECT_EQ(h.alerts.boxes().size(), 1u) << "nothing more is said once the icon is there";
  EXPECT_EQ(h.tray.added.size(), 1u) << "HIDE does not add the icon again";

  // The way back is the late icon.
  Picture1_MouseMove(h.panel, 514 * 15.0);
  EXPECT_TRUE(h.window_handle.visible);

  // The area goes away again (the panel was closed): HIDE keeps the window,
  // without a second box in this run.
  h.tray.has_area = false;
  // The box of the first refusal counts for the whole run, so this refusal keeps the window
  // without a second box.
  Hide_Click(h.panel);
  EXPECT_TRUE(h.window_handle.visible);
  EXPECT_EQ(h.alerts.boxes().size(), 1u);
}

TEST(Load, AddsTheIconOnceBeforeRestoringAndHideThenHides) {
  HeadlessPanel h;
  int adds_seen_by_the_port_selection = -1;
  // The port selection's click records how many icons were added by then; a count of 1 shows
  // Form_Load adds the icon before it selects the port.
  h.panel.controls.CommSel.on_click = [&] { adds_seen_by_the_port_selection = static_cast<int>(h.tray.added.size()); };

  Form_Load(h.panel);

  ASSERT_EQ(h.tray.added.size(), 1u);
  EXPECT_EQ(adds_seen_by_the_port_selection, 1) << "the icon comes before the settings";
  EXPECT_EQ(h.tray.added[0].tip(), "Velmara");
  EXPECT_EQ(h.tray.added[0].cbSize, 88u);
  // With the area present by default the icon counts as shown, so the HIDE below hides without a
  // box.
  EXPECT_TRUE(h.tray.shown());

  Hide_Click(h.panel);
  EXPECT_FALSE(h.window_handle.visible);
  EXPECT_TRUE(h.alerts.events.empty());
}

TEST(Unload, RemovesTheIconWithTheRecordOfTheLoadAndSavesNothing) {
  HeadlessPanel h;
  add_icon_as_at_load(h.panel);
  Hide_Click(h.panel);

  Form_Unload(h.panel);

  ASSERT_EQ(h.tray.removed.size(), 1u);
  // Removal uses the record handed over at load, byte for byte; unloading after HIDE saves no
  // settings.
  EXPECT_EQ(h.tray.removed[0].bytes(), h.tray.added[0].bytes());
  EXPECT_TRUE(h.store.saves.empty());
}

}  // namespace
}  // namespace tarvel
