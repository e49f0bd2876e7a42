// The receive handler on the panel of doubles: bytes arrive through the port
// in memory, one port event each; frames are recognised from their carriage
// return, the texts and the display rebuilt.
#include "link/receive_handler.h"

#include <gtest/gtest.h>

#include "support/memory_io.h"

namespace tarvel {
namespace {

const std::string kFrame = "01-02-03  abcd12:34:56\r";

// A panel listening on its port that writes down each complete frame it
// hands on, as its date and time texts, so that the test sees which frames
// were recognised. (The clock update has tests of its own.)
class Receive : public ::testing::Test {
 protected:
  Receive() {
    // As after startup: the first clock update comes with the second frame.
    f.panel.state.UpdateRate = 1;
    f.panel.state.Secctr = 2;
    f.panel.on_complete_frame = [this, handed_on = f.panel.on_complete_frame](const CompleteFrame& frame) {
      frames.push_back(f.panel.state.DateString + " " + f.panel.state.TimeString);
      if (handed_on) handed_on(frame);
    };
  }
  void send(const ByteString& data) { f.port.feed(data); }

  testing::MemoryPanel f;
  std::vector<std::string> frames;
};

struct FrameCase {
  std::string legend;
  ByteString received;
  std::string time;
  std::string date;
  std::string caption;
  std::vector<std::string> frames;
};

void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.legend; }

class Frames : public Receive, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(Frames, RebuildTheTextsAndTheDisplay) {
  const FrameCase& c = GetParam();
  send(c.received);
  EXPECT_EQ(f.panel.state.TimeString, c.time);
  EXPECT_EQ(f.panel.state.DateString, c.date);
  EXPECT_EQ(f.panel.controls.Timedis.caption(), c.caption);
  EXPECT_EQ(frames, c.frames);
  EXPECT_TRUE(f.port.is_open());
  // Nothing failed on the way: no receive recovery closed the port. (The
  // frames' dates, from 2003, are told as too early; that is the clock
  // update's matter.)
  EXPECT_TRUE(f.port.calls.empty()) << ::testing::PrintToString(f.port.calls);
}

const std::string kBlank6(6, ' ');
const std::string kBlank5(5, ' ');

INSTANTIATE_TEST_SUITE_P(
    ReceiveHandler, Frames,
    ::testing::Values(FrameCase{"date_and_time",
                                kFrame,
                                "12:34:56",
                                "01-02-2003",
                                "01-02-2003" + kBlank5 + "12:34:56",
                                {"01-02-2003 12:34:56"}},
                      FrameCase{"no_date_drops_the_year",
                                kBlank6 + "26  abcd12:34:56\r",
                                "12:34:56",
                                kBlank6,
                                kBlank6 + kBlank5 + "12:34:56",
                                {kBlank6 + " 12:34:56"}},
                      FrameCase{"time_00_00_00_is_shown_like_any_other",
                                "01-02-03  abcd00:00:00\r",
                                "00:00:00",
                                "01-02-2003",
                                "01-02-2003" + kBlank5 + "00:00:00",
                                {"01-02-2003 00:00:00"}},
                      FrameCase{"neither_date_nor_time",
                                kBlank6 + "26  abcd00:00:00\r",
                                "00:00:00",
                                kBlank6,
                                kBlank6 + kBlank5 + "00:00:00",
                                {kBlank6 + " 00:00:00"}},
                      FrameCase{"no_blank_at_offset_8", "01-02-03x abcd12:34:56\r", "", "", "", {}},
                      FrameCase{"no_blank_at_offset_9", "01-02-03 xabcd12:34:56\r", "", "", "", {}},
                      FrameCase{"carriage_return_too_early", "01-02-03  abcd\r", "", "", "", {}},
                      FrameCase{"noise_before_the_frame",
                                "\r\r  x  \r junk" + kFrame,
                                "12:34:56",
                                "01-02-2003",
                                "01-02-2003" + kBlank5 + "12:34:56",
                                {"01-02-2003 12:34:56"}},
                      FrameCase{"noise_between_frames",
                                kFrame + "garbage\r" + "04-05-06  abcd07:08:09\r",
                                "07:08:09",
                                "04-05-2006",
                                "04-05-2006" + kBlank5 + "07:08:09",
                                {"01-02-2003 12:34:56", "04-05-2006 07:08:09"}},
                      // One character lost in the time: the year digit lands on offset 8.
                      FrameCase{"lost_character_in_the_time", "01-02-03  abcd12:3456\r", "", "", "", {}},
                      // One lost in the date: the frame passes with a shifted date, and the
                      // character before the frame (here the previous frame's CR) is taken in.
                      FrameCase{"lost_character_in_the_date",
                                kFrame + "0102-03  abcd23:45:01\r",
                                "23:45:01",
                                "\r0102-2003",
                                "\r0102-2003" + kBlank5 + "23:45:01",
                                {"01-02-2003 12:34:56", "\r0102-2003 23:45:01"}},
                      // Every byte value is taken as it comes; only CR and the blanks are tested.
                      FrameCase{"any_bytes_in_the_unused_field",
                                "01-02-03  " + bytes({0, 255, 128, 13}) + "12:34:56\r",
                                "12:34:56",
                                "01-02-2003",
                                "01-02-2003" + kBlank5 + "12:34:56",
                                {"01-02-2003 12:34:56"}}),
    [](const auto& info) { return info.param.legend; });

TEST_F(Receive, AFrameThatFailsTheTestChangesNothingAfterAGoodOne) {
  send(kFrame);
  send("09-09-09x abcd11:11:11\r");
  EXPECT_EQ(f.panel.state.TimeString, "12:34:56");
  EXPECT_EQ(f.panel.state.DateString, "01-02-2003");
  EXPECT_EQ(f.panel.controls.Timedis.caption(), "01-02-2003" + kBlank5 + "12:34:56");
  EXPECT_EQ(frames.size(), 1u);
  // The countdown did not move either: only the good frame counted.
  EXPECT_EQ(f.panel.state.Secctr, 1);
}

TEST_F(Receive, TheWindowKeepsTheLast23ReadsNewestInSlot22AndSlot23StaysEmpty) {
  send("0123456789abcdefghijklmnopqrstuvwxyz");
  for (std::size_t k = 0; k <= 22; ++k) {
    EXPECT_EQ(f.panel.state.RxWindow[k], std::string(1, "0123456789abcdefghijklmnopqrstuvwxyz"[13 + k]));
  }
  EXPECT_EQ(f.panel.state.RxWindow[23], "");
}

// An event that brings no character. The real port raises one event per
// byte, so the test raises the extra event itself, as the port would for a
// line-status change, between the bytes of a frame: it reads nothing, and
// the characters before it sit one slot lower than their offsets.
TEST_F(Receive, AnEventWithNoCharacterLeavesAnEmptySlotAndShortensTheDate) {
  send("01-0");
  ASSERT_EQ(f.port.input(), "");  // nothing waiting
  MSComm1_OnComm(f.panel);
  EXPECT_EQ(f.panel.state.RxWindow[22], "");
  send("2-03  abcd12:34:56\r");
  // Offsets 1 to 3 in slots 0 to 2, the empty read in slot 3.
  EXPECT_EQ(f.panel.state.TimeString, "12:34:56");
  EXPECT_EQ(f.panel.state.DateString, "1-02-2003");
  EXPECT_EQ(f.panel.controls.Timedis.caption(), "1-02-2003" + kBlank5 + "12:34:56");
}

TEST_F(Receive, AnEmptyReadInsideTheTimeFailsTheFrame) {
  send("01-02-03  abcd12:3");
  MSComm1_OnComm(f.panel);
  send("4:56\r");
  EXPECT_EQ(f.panel.state.TimeString, "");
  EXPECT_TRUE(frames.empty());
}

TEST_F(Receive, WhileThePortIsClosedEventsChangeNothing) {
  send(kFrame);
  const PanelState before = f.panel.state;
  f.port.close();
  MSComm1_OnComm(f.panel);
  MSComm1_OnComm(f.panel);
  EXPECT_EQ(f.panel.state.RxWindow, before.RxWindow);
  EXPECT_EQ(f.panel.state.TimeString, before.TimeString);
  EXPECT_EQ(f.panel.state.Secctr, before.Secctr);
  EXPECT_EQ(f.panel.controls.Timedis.caption(), "01-02-2003" + kBlank5 + "12:34:56");
  EXPECT_FALSE(f.port.is_open());
  EXPECT_EQ(f.port.calls, std::vector<std::string>{"close"});
}

TEST_F(Receive, TheDisplayIsRewrittenAtEveryFrameAlsoWithUpdatesOff) {
  ASSERT_EQ(f.panel.controls.UpdateEnable.value(), 0);
  int display_writes = 0;
  f.panel.controls.Timedis.set_observer([&] { ++display_writes; });
  send(kFrame + kFrame + kFrame);
  EXPECT_EQ(display_writes, 3);
  EXPECT_TRUE(f.clock.calls.empty());
}

}  // namespace
}  // namespace tarvel
