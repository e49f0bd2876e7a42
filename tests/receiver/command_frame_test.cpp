// Receiver command frames, byte for byte.
#include "receiver/command_frame.h"

#include <gtest/gtest.h>

#include "support/memory_io.h"

namespace tarvel {
namespace {

// Names the case in test output and, through the name generator below, in the test name, so each
// legend must be a unique identifier.
struct FrameCase {
  const char* legend;
  // Lets gtest print a failing case by its legend instead of dumping the raw bytes of the other
  // fields.
  friend void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.legend; }
  ByteString body;
  const char* frame;  // hexadecimal, as it goes on the line
};

class FrameTable : public ::testing::TestWithParam<FrameCase> {};

// The expected checksum in each row is the XOR of every byte from the third on: for Ci, 0x43 ^
// 0x69 ^ 0x00 = 0x2A, and a body of two bytes or fewer gives 00.
TEST_P(FrameTable, BodyGetsChecksumAndLineEnd) { EXPECT_EQ(to_hex(frame_command(GetParam().body)), GetParam().frame); }

INSTANTIATE_TEST_SUITE_P(
    Receiver, FrameTable,
    ::testing::Values(FrameCase{"Ci", "@@Ci" + bytes({0}), "40 40 43 69 00 2A 0D 0A"},
                      FrameCase{"Cg", "@@Cg" + bytes({1}), "40 40 43 67 01 25 0D 0A"},
                      FrameCase{"Ax", "@@Ax" + bytes({0, 0}), "40 40 41 78 00 00 39 0D 0A"},
                      FrameCase{"Ab", "@@Ab" + bytes({255, 5, 0}), "40 40 41 62 FF 05 00 D9 0D 0A"},
                      FrameCase{"GbChecksumIsCR", "@@Gb" + bytes({1, 1, 7, 213, 0, 0, 0, 255, 5, 0}),
                                "40 40 47 62 01 01 07 D5 00 00 00 FF 05 00 0D 0D 0A"},
                      // No byte is escaped or doubled, whatever its value.
                      FrameCase{"ChecksumIsLF", "@@Ax" + bytes({0x33}), "40 40 41 78 33 0A 0D 0A"},
                      FrameCase{"ChecksumIsAt", "@@Ax" + bytes({0x79}), "40 40 41 78 79 40 0D 0A"},
                      FrameCase{"PayloadHoldsCrLfAt", "@@Az" + bytes({13, 10, 64, 0}),
                                "40 40 41 7A 0D 0A 40 00 7C 0D 0A"},
                      // The first two characters are skipped whatever they hold.
                      FrameCase{"StartIsSkipped", "XYCi" + bytes({0}), "58 59 43 69 00 2A 0D 0A"},
                      FrameCase{"ShortBody", "@@", "40 40 00 0D 0A"}, FrameCase{"EmptyBody", "", "00 0D 0A"}),
    [](const auto& info) { return std::string(info.param.legend); });

// Two sends of the same body must each reach the port as one write of the full frame, checksum and
// CR LF included.
TEST(SendCommand, WritesTheWholeFrameInOneWriteEveryTime) {
  testing::MemoryPanel rig;
  const ByteString body = "@@Ab" + bytes({255, 5, 0});
  SendCommand(rig.panel, body);
  SendCommand(rig.panel, body);
  ASSERT_EQ(rig.port.writes.size(), 2u);
  EXPECT_EQ(to_hex(rig.port.writes[0]), "40 40 41 62 FF 05 00 D9 0D 0A");
  EXPECT_EQ(rig.port.writes[1], rig.port.writes[0]);  // nothing counts or numbers the frames
}

// With the port not open, SendCommand throws Failure and the port records no write, so callers
// must be ready for the exception.
TEST(SendCommand, AFailingWriteReachesTheCaller) {
  testing::MemoryPanel rig;
  rig.port.open_now = false;
  EXPECT_THROW(SendCommand(rig.panel, "@@Ci" + bytes({0})), Failure);
  EXPECT_TRUE(rig.port.writes.empty());
}

}  // namespace
}  // namespace tarvel
