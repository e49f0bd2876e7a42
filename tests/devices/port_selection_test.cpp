// The port selection (Click of CommSel) on the real serial port and the real
// settings store; Com numbers point at pseudo-terminals through [Ports].
#include "link/port_selection.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/link_fixture.h"
#include "support/lock_holder.h"
#include "support/pty_pair.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using testing::LinkFixture;
using testing::PtyPair;
using testing::pump_until;
using testing::settings_lines;

class PortSelection : public ::testing::Test {
 protected:
  PtyPair com1, com3, com10;
  const std::string missing = "/dev/ttyUSB-tarvel-missing";
  LinkFixture f{{{1, com1.slave_path()}, {3, com3.slave_path()}, {10, com10.slave_path()}, {2, missing}}};

  // The open port is the one whose pseudo-terminal gets what is written.
  bool writes_reach(PtyPair& pty) {
    f.port.output("@@\r");
    return pty.read(3, 2s) == "@@\r";
  }
};

TEST_F(PortSelection, PickingAnotherPortClosesTheOpenOneOpensTheChosenAndSavesIt) {
  f.select_port(1);
  ASSERT_TRUE(f.port.is_open());
  EXPECT_EQ(f.saved(Setting::Qorcomm), "1");

  f.select_port(3);
  EXPECT_TRUE(f.alerts.events.empty());
  EXPECT_EQ(f.panel.state.PortError, 0);
  EXPECT_EQ(f.panel.state.CommNum, 3);
  EXPECT_TRUE(f.port.is_open());
  EXPECT_TRUE(writes_reach(com3));
  EXPECT_FALSE(com1.slave_in_use());
  EXPECT_EQ(f.saved(Setting::Qorcomm), "3");
}

TEST_F(PortSelection, PickingTheOpenPortAgainReopensItAndSavesItsNumberAgain) {
  f.select_port(3);
  // Someone else wrote another number meanwhile; the selection writes it again.
  f.config.write_file("[Ports]\nCom3=" + com3.slave_path() + "\n" + settings_lines({{Setting::Qorcomm, "7"}}));
  // Bytes not yet read when the port closes are gone with it.
  com3.write("xyz");
  f.select_port(3);
  EXPECT_TRUE(f.alerts.events.empty());
  EXPECT_EQ(f.panel.state.PortError, 0);
  EXPECT_TRUE(f.port.is_open());
  EXPECT_EQ(f.saved(Setting::Qorcomm), "3");
  EXPECT_EQ(f.port.input(), "");
  EXPECT_TRUE(writes_reach(com3));
}

TEST_F(PortSelection, APortThatCannotBeOpenedIsToldOnceSavesNothingAndLeavesNoPortOpen) {
  f.select_port(1);
  f.select_port(2);
  EXPECT_EQ(f.alerts.events, (std::vector<std::string>{"beep", "box: Com2 (" + missing + "): no such device"}));
  EXPECT_EQ(f.panel.state.PortError, 1);
  EXPECT_EQ(f.panel.state.CommNum, 2);
  EXPECT_FALSE(f.port.is_open());
  EXPECT_FALSE(com1.slave_in_use());
  EXPECT_EQ(f.saved(Setting::Qorcomm), "1");
  // The list keeps showing the chosen entry.
  EXPECT_EQ(f.panel.controls.CommSel.list_index(), 1);

  f.alerts.events.clear();
  f.select_port(3);
  EXPECT_TRUE(f.alerts.events.empty());
  EXPECT_EQ(f.panel.state.PortError, 0);
  EXPECT_TRUE(f.port.is_open());
  EXPECT_EQ(f.saved(Setting::Qorcomm), "3");
}

TEST_F(PortSelection, APortHeldByAnotherProgramIsSaidPlainly) {
  testing::LinkFixture other{{{3, com3.slave_path()}}};
  other.select_port(3);
  ASSERT_TRUE(other.port.is_open());

  f.select_port(3);
  // Held by this test program, whose lock file names it.
  const std::string refusal = "Com3 (" + com3.slave_path() + ")" + testing::held_by_this_program(com3.slave_path());
  EXPECT_EQ(f.alerts.boxes(), std::vector<std::string>{refusal});
  EXPECT_EQ(f.panel.state.PortError, 1);
  EXPECT_FALSE(f.port.is_open());
  EXPECT_EQ(f.saved(Setting::Qorcomm), "<unset>");
}

TEST_F(PortSelection, ThePortNumberComesFromTheItemDataNotTheText) {
  // Entry texts and positions that disagree with the item data.
  f.panel.controls.CommSel.set_entries({{"Com1", 10}, {"Com3", 1}});
  f.panel.controls.CommSel.set_list_index(0);
  EXPECT_EQ(f.panel.state.CommNum, 10);
  EXPECT_TRUE(writes_reach(com10));
  EXPECT_EQ(f.saved(Setting::Qorcomm), "10");
}

TEST_F(PortSelection, TheListAsFilledOpensComTenFromItsEntry) {
  f.panel.controls.CommSel.set_list_index(9);
  ASSERT_EQ(f.panel.controls.CommSel.entries()[9].text, "Com10");
  EXPECT_EQ(f.panel.state.CommNum, 10);
  EXPECT_TRUE(writes_reach(com10));
}

TEST_F(PortSelection, NoEntrySelectedReopensThePreviousPortAndSavesNothing) {
  f.select_port(3);
  f.config.write_file("[Ports]\nCom3=" + com3.slave_path() + "\n" + settings_lines({{Setting::Qorcomm, "7"}}));
  f.panel.controls.CommSel.set_list_index(-1);
  CommSel_Click(f.panel);
  EXPECT_EQ(f.alerts.events, (std::vector<std::string>{"beep", "box: Invalid property value"}));
  EXPECT_EQ(f.panel.state.PortError, 1);
  EXPECT_EQ(f.panel.state.CommNum, 3);
  EXPECT_TRUE(f.port.is_open());
  EXPECT_TRUE(writes_reach(com3));
  EXPECT_EQ(f.saved(Setting::Qorcomm), "7");
}

TEST_F(PortSelection, AWriteOfThreeBytesPutsExactlyThoseOnTheLine) {
  f.select_port(1);
  f.port.output(bytes({64, 64, 13}));
  EXPECT_EQ(to_hex(com1.read(3, 2s)), "40 40 0D");
  EXPECT_EQ(com1.read(1, 100ms), "");
}

TEST_F(PortSelection, AStoreThatCannotBeWrittenFailsTheLastStepInsideTheTrap) {
  // A folder where the settings file should be: no write can reach the disk
  // (permissions would not do, since the tests may run as root).
  std::filesystem::remove(f.config.settings_path());
  std::filesystem::create_directory(f.config.settings_path());
  f.select_port(3);
  ASSERT_EQ(f.alerts.events.size(), 2u);
  EXPECT_EQ(f.alerts.events[0], "beep");
  EXPECT_NE(f.alerts.events[1].find(f.config.settings_path()), std::string::npos) << f.alerts.events[1];
  EXPECT_EQ(f.panel.state.PortError, 1);
  // The port itself was opened and stays open.
  EXPECT_TRUE(f.port.is_open());
  EXPECT_TRUE(writes_reach(com3));
}

}  // namespace
}  // namespace tarvel
