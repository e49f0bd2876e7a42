// The simulator's decoder: what Tarvel sends to the master clock, one line
// per message, however the bytes are cut into reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clocksim/decoder.h"
#include "core/byte_string.h"

namespace tarvel::clocksim {
namespace {

using Lines = std::vector<std::string>;

ByteString relay_message(std::initializer_list<int> times) {
  ByteString m = bytes(times);
  m.push_back('\0');
  m += "$VR-306K";
  return m;
}

// Feeds the stream in one piece and then byte by byte; both must give the
// same lines once the line has gone quiet.
Lines decode_whole(const ByteString& stream) {
  Decoder d;
  Lines out = d.feed(stream);
  for (auto& l : d.idle()) out.push_back(l);
  return out;
}

Lines decode_bytewise(const ByteString& stream) {
  Decoder d;
  Lines out;
  for (char c : stream)
    for (auto& l : d.feed(std::string(1, c))) out.push_back(l);
  for (auto& l : d.idle()) out.push_back(l);
  return out;
}

struct Case {
  const char* name;
  ByteString stream;
  Lines lines;
};

class DecoderCases : public ::testing::TestWithParam<Case> {};

TEST_P(DecoderCases, GivesOneLinePerMessageHoweverTheBytesArrive) {
  const Case& c = GetParam();
  EXPECT_EQ(decode_whole(c.stream), c.lines);
  EXPECT_EQ(decode_bytewise(c.stream), c.lines);
}

const ByteString kCi = bytes({0x40, 0x40, 0x43, 0x69, 0x00, 0x2A, 0x0D, 0x0A});
const ByteString kAb = bytes({0x40, 0x40, 0x41, 0x62, 0xFF, 0x05, 0x00, 0xD9, 0x0D, 0x0A});
// Its checksum is 13 and is followed by the line end 13, 10.
const ByteString kGb = bytes({0x40, 0x40, 0x47, 0x62, 0x01, 0x01, 0x07, 0xD5, 0x00, 0x00, 0x00,
                              0xFF, 0x05, 0x00, 0x0D, 0x0D, 0x0A});
// Payload bytes CR, LF and "@": the frame is cut by its id's length alone.
const ByteString kAa = bytes({0x40, 0x40, 0x41, 0x61, 0x0D, 0x0A, 0x40, 0x41 ^ 0x61 ^ 0x0D ^ 0x0A ^ 0x40,
                              0x0D, 0x0A});

INSTANTIATE_TEST_SUITE_P(
    Streams, DecoderCases,
    ::testing::Values(
        Case{"ci", kCi, {"receiver Ci 00 checksum ok"}},
        Case{"ab", kAb, {"receiver Ab ff 05 00 checksum ok"}},
        Case{"gb_checksum_13", kGb, {"receiver Gb 01 01 07 d5 00 00 00 ff 05 00 checksum ok"}},
        Case{"payload_cr_lf_at", kAa, {"receiver Aa 0d 0a 40 checksum ok"}},
        Case{"bad_checksum",
             bytes({0x40, 0x40, 0x43, 0x67, 0x01, 0x26, 0x0D, 0x0A}),
             {"receiver Cg 01 checksum bad (sent 26, expected 25)"}},
        Case{"type_1_batch_102_bytes",
             bytes({0x40, 0x40, 0x43, 0x69, 0x00, 0x2A, 0x0D, 0x0A, 0x40, 0x40, 0x43, 0x67, 0x01,
                    0x25, 0x0D, 0x0A, 0x40, 0x40, 0x41, 0x77, 0x01, 0x37, 0x0D, 0x0A, 0x40, 0x40,
                    0x41, 0x78, 0x00, 0x00, 0x39, 0x0D, 0x0A, 0x40, 0x40, 0x41, 0x79, 0x00, 0x00,
                    0x00, 0x00, 0x38, 0x0D, 0x0A, 0x40, 0x40, 0x41, 0x7A, 0x00, 0x00, 0x00, 0x1C,
                    0x27, 0x0D, 0x0A, 0x40, 0x40, 0x41, 0x62, 0xFF, 0x05, 0x00, 0xD9, 0x0D, 0x0A,
                    0x40, 0x40, 0x45, 0x61, 0x01, 0x25, 0x0D, 0x0A, 0x40, 0x40, 0x42, 0x61, 0x00,
                    0x23, 0x0D, 0x0A, 0x40, 0x40, 0x41, 0x61, 0x0C, 0x22, 0x38, 0x36, 0x0D, 0x0A,
                    0x40, 0x40, 0x41, 0x63, 0x07, 0x0F, 0x07, 0xDF, 0xF2, 0x0D, 0x0A}),
             {"receiver Ci 00 checksum ok", "receiver Cg 01 checksum ok",
              "receiver Aw 01 checksum ok", "receiver Ax 00 00 checksum ok",
              "receiver Ay 00 00 00 00 checksum ok", "receiver Az 00 00 00 1c checksum ok",
              "receiver Ab ff 05 00 checksum ok", "receiver Ea 01 checksum ok",
              "receiver Ba 00 checksum ok", "receiver Aa 0c 22 38 checksum ok",
              "receiver Ac 07 0f 07 df checksum ok"}},
        Case{"relay_all_zero", relay_message({0, 0, 0, 0, 0, 0, 0, 0}),
             {"relay 00:00 00:00 00:00 00:00"}},
        Case{"relay_times", relay_message({5, 30, 0, 0, 59, 59, 12, 7}),
             {"relay 05:30 00:00 59:59 12:07"}},
        Case{"relay_twice_then_frame",
             relay_message({1, 2, 3, 4, 5, 6, 7, 8}) + relay_message({1, 2, 3, 4, 5, 6, 7, 8}) + kCi,
             {"relay 01:02 03:04 05:06 07:08", "relay 01:02 03:04 05:06 07:08",
              "receiver Ci 00 checksum ok"}},
        Case{"noise_between", "xyz" + kAb + "\r\n" + relay_message({0, 0, 0, 0, 0, 0, 0, 0}) + "q",
             {"unknown 78 79 7a", "receiver Ab ff 05 00 checksum ok", "unknown 0d 0a",
              "relay 00:00 00:00 00:00 00:00", "unknown 71"}},
        Case{"unknown_id", bytes({0x40, 0x40, 0x5A, 0x7A, 0x00, 0x00, 0x0D, 0x0A}) + kCi,
             {"unknown 40 40 5a 7a 00 00 0d 0a", "receiver Ci 00 checksum ok"}},
        // A frame that lost its line end is no frame; the one after it still is.
        Case{"lost_line_end", kAb.substr(0, 8) + kAb,
             {"unknown 40 40 41 62 ff 05 00 d9", "receiver Ab ff 05 00 checksum ok"}},
        // A cut-off long frame must not hide a short frame that follows it.
        Case{"cut_off_gb_then_ci", kGb.substr(0, 7) + kCi,
             {"unknown 40 40 47 62 01 01 07", "receiver Ci 00 checksum ok"}},
        Case{"trailing_start_marker", kCi + "@@", {"receiver Ci 00 checksum ok", "unknown 40 40"}},
        Case{"long_noise_wraps", std::string(40, 'A'),
             {"unknown " + [] {
                std::string s = "41";
                for (int i = 1; i < 32; ++i) s += " 41";
                return s;
              }(),
              "unknown 41 41 41 41 41 41 41 41"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Decoder, HoldsAnUnfinishedMessageUntilTheRestComes) {
  Decoder d;
  EXPECT_TRUE(d.feed(kGb.substr(0, 10)).empty());
  EXPECT_TRUE(d.holding());
  EXPECT_EQ(d.feed(kGb.substr(10)), Lines{"receiver Gb 01 01 07 d5 00 00 00 ff 05 00 checksum ok"});
  EXPECT_FALSE(d.holding());
}

TEST(Decoder, KnowsThePayloadLengthOfEveryIdInUse) {
  const std::vector<std::pair<std::string, std::size_t>> ids{
      {"Ci", 1}, {"Cg", 1}, {"Aw", 1}, {"Ax", 2}, {"Ay", 4}, {"Az", 4}, {"Ab", 3},
      {"Ba", 1}, {"Ea", 1}, {"Gb", 10}, {"Ha", 1}, {"Gc", 1}, {"Aa", 3}, {"Ac", 4}};
  for (const auto& [id, n] : ids) EXPECT_EQ(payload_length(id), n) << id;
  EXPECT_EQ(payload_length("ci"), std::nullopt);
  EXPECT_EQ(payload_length("Zz"), std::nullopt);
}

}  // namespace
}  // namespace tarvel::clocksim
