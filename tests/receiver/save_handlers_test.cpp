// Choosing a receiver type or a time mode saves its list position at once.
#include "panel/save_handlers.h"

#include <gtest/gtest.h>

#include "support/memory_io.h"

namespace tarvel {
namespace {

using Saves = std::vector<std::pair<std::string, std::string>>;

TEST(SaveHandlers, EveryChoiceOfReceiverTypeSavesItsPosition) {
  testing::MemoryPanel rig;
  for (int position : {2, 0, 1, 1}) rig.panel.controls.Version.set_list_index(position);
  EXPECT_EQ(rig.store.saves, (Saves{{key(Setting::RecVersion), "2"},
                                    {key(Setting::RecVersion), "0"},
                                    {key(Setting::RecVersion), "1"},
                                    {key(Setting::RecVersion), "1"}}));
  EXPECT_TRUE(rig.port.writes.empty());  // the receiver hears of it at the next SEND
}

TEST(SaveHandlers, TimeModeSavesThePositionNotTheItemData) {
  testing::MemoryPanel rig;  // both entries carry item data 0
  rig.panel.controls.TimeMode.set_list_index(1);
  rig.panel.controls.TimeMode.set_list_index(0);
  EXPECT_EQ(rig.store.saves, (Saves{{key(Setting::UtcMode), "1"}, {key(Setting::UtcMode), "0"}}));
}

TEST(SaveHandlers, TypingIntoTimeModeSavesNothing) {
  testing::MemoryPanel rig;
  rig.panel.controls.TimeMode.set_list_index(1);
  rig.panel.controls.TimeMode.set_text("GPS");
  EXPECT_EQ(rig.store.saves, (Saves{{key(Setting::UtcMode), "1"}}));
}

}  // namespace
}  // namespace tarvel
