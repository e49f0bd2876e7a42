// The clock update every UpdateRate complete frames, and the two controls
// that govern it, on the real port and the real settings store. The system
// clock is a recording double: tests never set this machine's clock.
#include "link/clock_update.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/link_fixture.h"
#include "support/pty_pair.h"

namespace tarvel {
namespace {

using testing::LinkFixture;
using testing::PtyPair;

// Frame n carries the time 10:MM:SS with n as minutes and seconds, so that
// each clock call shows which frame it came from.
ByteString frame(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "12-16-26  abcd10:%02d:%02d\r", n / 60, n % 60);
  return text;
}
std::string call_for(int n) {
  char text[48];
  std::snprintf(text, sizeof text, "both 12-16-2026 10:%02d:%02d", n / 60, n % 60);
  return text;
}

class ClockUpdate : public ::testing::Test {
 protected:
  ClockUpdate() { f.select_port(1); }

  // Sends frames first..last, one write each, and waits until all are read.
  void send_frames(int first, int last) {
    for (int n = first; n <= last; ++n) {
      com1.write(frame(n));
      ASSERT_TRUE(f.pump_events(frame(n).size()));
    }
  }
  std::vector<std::string> calls_for(std::initializer_list<int> frames) {
    std::vector<std::string> out;
    for (int n : frames) out.push_back(call_for(n));
    return out;
  }
  void set_rate(const std::string& text) { f.panel.controls.UpdateVal.set_text(text); }

  PtyPair com1;
  LinkFixture f{{{1, com1.slave_path()}}};
};

TEST_F(ClockUpdate, WithRateTenTheClockIsSetAtFrames2And12And22) {
  set_rate("10");
  f.panel.controls.UpdateEnable.set_value(1);
  send_frames(1, 25);
  EXPECT_EQ(f.clock.calls, calls_for({2, 12, 22}));
  EXPECT_EQ(f.panel.state.Secctr, 7);
}

TEST_F(ClockUpdate, WithRateOneTheClockIsSetAtEveryFrameFromTheSecond) {
  set_rate("1");
  f.panel.controls.UpdateEnable.set_value(1);
  send_frames(1, 5);
  EXPECT_EQ(f.clock.calls, calls_for({2, 3, 4, 5}));
}

TEST_F(ClockUpdate, UntickedTheCountdownStillReloadsSoTickingAfterFrame5FirstUpdatesAt12) {
  set_rate("10");
  send_frames(1, 2);
  EXPECT_EQ(f.panel.state.Secctr, 10);
  send_frames(3, 5);
  EXPECT_TRUE(f.clock.calls.empty());
  f.panel.controls.UpdateEnable.set_value(1);
  EXPECT_EQ(f.panel.state.Secctr, 7);
  send_frames(6, 22);
  EXPECT_EQ(f.clock.calls, calls_for({12, 22}));
}

TEST_F(ClockUpdate, ANewPeriodTakesEffectAtTheNextReload) {
  set_rate("10");
  f.panel.controls.UpdateEnable.set_value(1);
  send_frames(1, 5);
  set_rate("3");
  EXPECT_EQ(f.panel.state.Secctr, 7);
  send_frames(6, 18);
  EXPECT_EQ(f.clock.calls, calls_for({2, 12, 15, 18}));
}

TEST_F(ClockUpdate, TickingOrUntickingSavesAtOnceAndChangesNothingElse) {
  send_frames(1, 1);
  f.panel.controls.UpdateEnable.set_value(1);
  EXPECT_EQ(f.saved(Setting::Enabled), "1");
  EXPECT_EQ(f.panel.state.Secctr, 1);
  EXPECT_TRUE(f.clock.calls.empty());
  f.panel.controls.UpdateEnable.set_value(0);
  EXPECT_EQ(f.saved(Setting::Enabled), "0");
  EXPECT_EQ(f.panel.state.Secctr, 1);
  EXPECT_TRUE(f.clock.calls.empty());
}

// Setting the clock fails (no right to set it): the port keeps running,
// nothing received is lost, and the user is told once for each kind of
// failure, and again after the clock could be set in between.
TEST_F(ClockUpdate, AFailingClockIsToldOnceAndTheLinkGoesOn) {
  set_rate("1");
  f.panel.controls.UpdateEnable.set_value(1);
  f.clock.fail_with = "not permitted";
  // Three frames in one write: a close and reopen of the port after the
  // failure at frame 2 would drop frame 3, which is already waiting.
  const ByteString three = frame(1) + frame(2) + frame(3);
  com1.write(three);
  ASSERT_TRUE(f.pump_events(three.size()));
  EXPECT_EQ(f.clock.calls, calls_for({2, 3}));
  EXPECT_EQ(f.panel.controls.Timedis.caption(), "12-16-2026     10:00:03");
  EXPECT_EQ(f.notifier.notices, std::vector<std::string>{"Tarvel could not set the PC's clock: not permitted"});
  EXPECT_TRUE(f.port.is_open());
  EXPECT_TRUE(f.alerts.events.empty());

  f.clock.fail_with = "the date does not read as a date";
  send_frames(4, 4);
  EXPECT_EQ(f.notifier.notices.size(), 2u);

  // The same kind with another text (each frame quotes its own date) is not
  // told again.
  f.clock.fail_kind = "date unreadable";
  f.clock.fail_with = "\"12-17-2026\" is not a date";
  send_frames(5, 5);
  f.clock.fail_with = "\"12-18-2026\" is not a date";
  send_frames(5, 5);
  EXPECT_EQ(f.notifier.notices.size(), 3u);
  f.clock.fail_kind.clear();

  f.clock.fail_with.clear();
  send_frames(5, 5);
  f.clock.fail_with = "not permitted";
  send_frames(6, 7);
  EXPECT_EQ(f.notifier.notices.size(), 4u);
  EXPECT_EQ(f.notifier.notices.back(), "Tarvel could not set the PC's clock: not permitted");
  EXPECT_EQ(f.clock.calls.size(), 8u);
}

struct RateCase {
  std::string text;
  int rate;
};

class UpdatePeriod : public ClockUpdate, public ::testing::WithParamInterface<RateCase> {};

TEST_P(UpdatePeriod, TextGivesTheRateAndItIsSaved) {
  const RateCase& c = GetParam();
  f.panel.controls.UpdateVal.set_text("77");
  f.panel.state.Secctr = 5;
  f.panel.controls.UpdateVal.set_text(c.text);
  EXPECT_EQ(f.panel.state.UpdateRate, c.rate);
  EXPECT_EQ(update_rate_of(c.text), c.rate);
  EXPECT_EQ(f.saved(Setting::UpdatePeriod), std::to_string(c.rate));
  EXPECT_EQ(f.panel.state.Secctr, 5);
}

INSTANTIATE_TEST_SUITE_P(ClockUpdate, UpdatePeriod,
                         ::testing::Values(RateCase{"", 1}, RateCase{"0", 1}, RateCase{"0007", 7},
                                           RateCase{"9999", 9999}, RateCase{"-5", 5}, RateCase{"2.5", 2},
                                           RateCase{"3.5", 4}, RateCase{"12ab", 12}, RateCase{"0.4", 1},
                                           // Past what the countdown holds: the longest period.
                                           RateCase{"1e5", 32767}));

TEST_F(ClockUpdate, TypingThirtyIntoAnEmptyBoxSavesThreeThenThirty) {
  f.panel.controls.UpdateVal.type('3');
  EXPECT_EQ(f.panel.state.UpdateRate, 3);
  EXPECT_EQ(f.saved(Setting::UpdatePeriod), "3");
  f.panel.controls.UpdateVal.type('0');
  EXPECT_EQ(f.panel.state.UpdateRate, 30);
  EXPECT_EQ(f.saved(Setting::UpdatePeriod), "30");
}

}  // namespace
}  // namespace tarvel
