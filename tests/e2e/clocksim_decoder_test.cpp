// The simulator's decoder: what Tarvel sends to the master clock, one line
// per message, however the bytes are cut into reads.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "clocksim/decoder.h"
#include "core/byte_string.h"

namespace tarvel::clocksim {
namespace {

using Lines = std::vector<std::string>;

// Builds a relay message: the given numbers as bytes, then a zero byte, then the fixed text. The
// expected lines below show the eight numbers as four mm:ss pairs, e.g. {5, 30, 0, 0, 59, 59, 12,
// 7} gives "relay 05:30 00:00 59:59 12:07".
ByteString relay_message(std::initializer_list<int> times) {
  ByteString m = bytes(times);
  m.push_back('\0');
  m += "$VR-306K";
  return m;
}

// Feeds the stream in one piece and then byte by byte; both must give the
// same lines once the line has gone quiet.
Lines decode_whole(const ByteString& stream) {
  // idle() gives the lines for bytes still held, as when the line goes quiet; without it, a
  // trailing partial frame or noise would never appear.
  Decoder d;
  Lines out = d.feed(stream);
  for (auto& l : d.idle()) out.push_back(l);
  return out;
}

// Each byte arrives as its own one-character string, so every frame boundary falls between two
// reads. Lines from every feed are collected in order, then idle() flushes whatever is left.
Lines decode_bytewise(const ByteString& stream) {
  Decoder d;
  Lines out;
  for (char c : stream)
    for (auto& l : d.feed(std::string(1, c))) out.push_back(l);
  for (auto& l : d.idle()) out.push_back(l);
  return out;
}

// name becomes the test's name through the lambda at the end of the instantiation, so it may hold
// only letters, digits and underscores.
struct Case {
  const char* name;
  ByteString stream;
  Lines lines;
};

class DecoderCases : public ::testing::TestWithParam<Case> {};

// Both ways of feeding must give exactly the same list, so the decoder's output may not depend on
// where reads are cut.
TEST_P(DecoderCases, GivesOneLinePerMessageHoweverTheBytesArrive) {
  const Case& c = GetParam();
  EXPECT_EQ(decode_whole(c.stream), c.lines);
  EXPECT_EQ(decode_bytewise(c.stream), c.lines);
}

// The same bytes that command("Ci", {0}) builds: the checksum 0x2A is 0x43 XOR 0x69 XOR 0x00.
const ByteString kCi = bytes({0x40, 0x40, 0x43, 0x69, 0x00, 0x2A, 0x0D, 0x0A});
// Reused alone, after noise and cut short in the cases below, so each case can be compared with
// this whole frame.
const ByteString kAb = bytes({0x40, 0x40, 0x41, 0x62, 0xFF, 0x05, 0x00, 0xD9, 0x0D, 0x0A});
// Its checksum is 13 and is followed by the line end 13, 10.
const ByteString kGb =
    bytes({0x40, 0x40, 0x47, 0x62, 0x01, 0x01, 0x07, 0xD5, 0x00, 0x00, 0x00, 0xFF, 0x05, 0x00, 0x0D, 0x0D, 0x0A});
// Payload bytes CR, LF and "@": the frame is cut by its id's length alone.
const ByteString kAa = bytes({0x40, 0x40, 0x41, 0x61, 0x0D, 0x0A, 0x40, 0x41 ^ 0x61 ^ 0x0D ^ 0x0A ^ 0x40, 0x0D, 0x0A});

// In the bad_checksum case, 0x43 XOR 0x67 XOR 0x01 is 0x25, so the sent 0x26 is reported next to
// 25. In lost_line_end, the first eight bytes of kAb stop just before CR LF. They become one
// unknown line, and the full kAb after them still decodes. Noise such as "xyz" or a stray CR LF
// between messages comes out as unknown lines of hex.
INSTANTIATE_TEST_SUITE_P(
    Streams, DecoderCases,
    ::testing::Values(
        Case{"ci", kCi, {"receiver Ci 00 checksum ok"}}, Case{"ab", kAb, {"receiver Ab ff 05 00 checksum ok"}},
        Case{"gb_checksum_13", kGb, {"receiver Gb 01 01 07 d5 00 00 00 ff 05 00 checksum ok"}},
        Case{"payload_cr_lf_at", kAa, {"receiver Aa 0d 0a 40 checksum ok"}},
        Case{"bad_checksum",
             bytes({0x40, 0x40, 0x43, 0x67, 0x01, 0x26, 0x0D, 0x0A}),
             {"receiver Cg 01 checksum bad (sent 26, expected 25)"}},
        Case{"type_1_batch_102_bytes",
             bytes({0x40, 0x40, 0x43, 0x69, 0x00, 0x2A, 0x0D, 0x0A, 0x40, 0x40, 0x43, 0x67, 0x01, 0x25, 0x0D,
                    0x0A, 0x40, 0x40, 0x41, 0x77, 0x01, 0x37, 0x0D, 0x0A, 0x40, 0x40, 0x41, 0x78, 0x00, 0x00,
                    0x39, 0x0D, 0x0A, 0x40, 0x40, 0x41, 0x79, 0x00, 0x00, 0x00, 0x00, 0x38, 0x0D, 0x0A, 0x40,
                    0x40, 0x41, 0x7A, 0x00, 0x00, 0x00, 0x1C, 0x27, 0x0D, 0x0A, 0x40, 0x40, 0x41, 0x62, 0xFF,
                    0x05, 0x00, 0xD9, 0x0D, 0x0A, 0x40, 0x40, 0x45, 0x61, 0x01, 0x25, 0x0D, 0x0A, 0x40, 0x40,
                    0x42, 0x61, 0x00, 0x23, 0x0D, 0x0A, 0x40, 0x40, 0x41, 0x61, 0x0C, 0x22, 0x38, 0x36, 0x0D,
                    0x0A, 0x40, 0x40, 0x41, 0x63, 0x07, 0x0F, 0x07, 0xDF, 0xF2, 0x0D, 0x0A}),
             {"receiver Ci 00 checksum ok", "receiver Cg 01 checksum ok", "receiver Aw 01 checksum ok",
              "receiver Ax 00 00 checksum ok", "receiver Ay 00 00 00 00 checksum ok",
              "receiver Az 00 00 00 1c checksum ok", "receiver Ab ff 05 00 checksum ok", "receiver Ea 01 checksum ok",
              "receiver Ba 00 checksum ok", "receiver Aa 0c 22 38 checksum ok", "receiver Ac 07 0f 07 df checksum ok"}},
        Case{"relay_all_zero", relay_message({0, 0, 0, 0, 0, 0, 0, 0}), {"relay 00:00 00:00 00:00 00:00"}},
        Case{"relay_times", relay_message({5, 30, 0, 0, 59, 59, 12, 7}), {"relay 05:30 00:00 59:59 12:07"}},
        Case{"relay_twice_then_frame",
             relay_message({1, 2, 3, 4, 5, 6, 7, 8}) + relay_message({1, 2, 3, 4, 5, 6, 7, 8}) + kCi,
             {"relay 01:02 03:04 05:06 07:08", "relay 01:02 03:04 05:06 07:08", "receiver Ci 00 checksum ok"}},
        Case{"noise_between",
             "xyz" + kAb + "\r\n" + relay_message({0, 0, 0, 0, 0, 0, 0, 0}) + "q",
             {"unknown 78 79 7a", "receiver Ab ff 05 00 checksum ok", "unknown 0d 0a", "relay 00:00 00:00 00:00 00:00",
              "unknown 71"}},
        Case{"unknown_id",
             bytes({0x40, 0x40, 0x5A, 0x7A, 0x00, 0x00, 0x0D, 0x0A}) + kCi,
             {"unknown 40 40 5a 7a 00 00 0d 0a", "receiver Ci 00 checksum ok"}},
        // A frame that lost its line end is no frame; the one after it still is.
        Case{"lost_line_end",
             kAb.substr(0, 8) + kAb,
             {"unknown 40 40 41 62 ff 05 00 d9", "receiver Ab ff 05 00 checksum ok"}},
        // A cut-off long frame must not hide a short frame that follows it.
        Case{"cut_off_gb_then_ci",
             kGb.substr(0, 7) + kCi,
             {"unknown 40 40 47 62 01 01 07", "receiver Ci 00 checksum ok"}},
        Case{"trailing_start_marker", kCi + "@@", {"receiver Ci 00 checksum ok", "unknown 40 40"}},
        Case{"long_noise_wraps",
             std::string(40, 'A'),
             {"unknown " +
                  [] {
                    // Builds 32 copies of "41", so the 40 bytes of 'A' must come out as one
                    // unknown line of 32 bytes and a second line holding the other 8.
                    std::string s = "41";
                    for (int i = 1; i < 32; ++i) s += " 41";
                    return s;
                  }(),
              "unknown 41 41 41 41 41 41 41 41"}}),
    [](const auto& info) { return std::string(info.param.name); });

// kGb is 17 bytes: "@@", the two-byte id, ten payload bytes, the checksum, CR and LF. The first 10
// bytes stop inside the payload, so nothing may be emitted yet. The remaining 7 then complete the
// frame in one line.
TEST(Decoder, HoldsAnUnfinishedMessageUntilTheRestComes) {
  Decoder d;
  EXPECT_TRUE(d.feed(kGb.substr(0, 10)).empty());
  EXPECT_TRUE(d.holding());
  EXPECT_EQ(d.feed(kGb.substr(10)), Lines{"receiver Gb 01 01 07 d5 00 00 00 ff 05 00 checksum ok"});
  EXPECT_FALSE(d.holding());
}

// The decoder cuts a frame by these lengths alone, which is how kAa's payload can hold CR, LF and
// "@". Ids are matched case by case, so "ci" is unknown even though "Ci" is known.
TEST(Decoder, KnowsThePayloadLengthOfEveryIdInUse) {
  const std::vector<std::pair<std::string, std::size_t>> ids{{"Ci", 1}, {"Cg", 1}, {"Aw", 1}, {"Ax", 2}, {"Ay", 4},
                                                             {"Az", 4}, {"Ab", 3}, {"Ba", 1}, {"Ea", 1}, {"Gb", 10},
                                                             {"Ha", 1}, {"Gc", 1}, {"Aa", 3}, {"Ac", 4}};
  for (const auto& [id, n] : ids) EXPECT_EQ(payload_length(id), n) << id;
  // "ci" differs from the known "Ci" only in case, so this checks the id lookup is case-sensitive.
  EXPECT_EQ(payload_length("ci"), std::nullopt);
  EXPECT_EQ(payload_length("Zz"), std::nullopt);
}

// A receiver command frame: "@@", the id, the payload, the XOR of id and
// payload, CR LF.
ByteString command(const std::string& id, std::initializer_list<int> payload) {
  // The checksum is the XOR of every id and payload byte. For example, command("Cg", {1}) gives
  // 0x43 ^ 0x67 ^ 0x01 = 0x25, the same frame as in the batch case above.
  ByteString body = id + bytes(payload);
  int sum = 0;
  for (char c : body) sum ^= byte_value(c);
  // 13 and 10 are the CR LF that end every frame; the "@@" start marker is not part of the
  // checksum.
  return "@@" + body + bytes({sum, 13, 10});
}

// legend names the instantiated test. words is the text the decoder must print, indented, under
// the frame's line of bytes.
struct WordsCase {
  const char* legend;
  ByteString frame;
  std::string words;
  // Google Test calls this PrintTo to show a failing parameter, so failures show the legend rather
  // than the frame's raw bytes.
  friend void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.legend; }
};

class CommandWords : public ::testing::TestWithParam<WordsCase> {};

// First finds the plain line of bytes, then requires the words mode to give that same line
// followed by the words indented by two spaces. Words mode may therefore only add lines, never
// change the byte line. No idle() is needed, since every frame from command() ends with CR LF and
// is complete.
TEST_P(CommandWords, FollowTheUnchangedLineOfBytes) {
  const WordsCase& c = GetParam();
  Decoder plain;
  const Lines bytes_only = plain.feed(c.frame);
  // Exactly one plain line is required, so the frame must decode as a single complete message
  // before its words are compared.
  ASSERT_EQ(bytes_only.size(), 1u);
  Decoder with_words(Decoder::Words::on);
  EXPECT_EQ(with_words.feed(c.frame), (Lines{bytes_only[0], "  " + c.words}));
}

// Every id of the configuration batch, with the values Tarvel sends and some
// it never sends.
INSTANTIATE_TEST_SUITE_P(
    Batch, CommandWords,
    ::testing::Values(
        WordsCase{"ci", command("Ci", {0}), "fixed value 00"},
        WordsCase{"ci_unexpected", command("Ci", {5}), "unexpected value 05 (Tarvel sends 00)"},
        WordsCase{"cg", command("Cg", {1}), "fixed value 01"}, WordsCase{"aw_gps", command("Aw", {0}), "time mode GPS"},
        WordsCase{"aw_utc", command("Aw", {1}), "time mode UTC"},
        WordsCase{"aw_unknown", command("Aw", {2}), "time mode 02 (neither GPS 00 nor UTC 01)"},
        WordsCase{"ax", command("Ax", {0, 0}), "fixed value 00 00"},
        WordsCase{"ay_zero", command("Ay", {0, 0, 0, 0}), "offset 0 ms"},
        WordsCase{"ay_plus_1_as_999", command("Ay", {59, 139, 135, 192}), "offset +1 ms (sent as 999000000 ns)"},
        WordsCase{"ay_plus_400", command("Ay", {35, 195, 70, 0}), "offset +400 ms (sent as 600000000 ns)"},
        WordsCase{"ay_minus_1", command("Ay", {0, 15, 66, 64}), "offset -1 ms (sent as 1000000 ns)"},
        WordsCase{"ay_minus_400", command("Ay", {23, 215, 132, 0}), "offset -400 ms (sent as 400000000 ns)"},
        WordsCase{"ay_fraction", command("Ay", {59, 154, 200, 12}), "offset +0.0005 ms (sent as 999999500 ns)"},
        WordsCase{"ay_never_sent", command("Ay", {29, 205, 101, 0}),
                  "offset out of range (sent as 500000000 ns, beyond 400 ms either way)"},
        WordsCase{"az_none", command("Az", {0, 0, 0, 0}), "cable delay 0 ns"},
        WordsCase{"az_18_feet", command("Az", {0, 0, 0, 28}), "cable delay 28 ns (about 18 feet)"},
        WordsCase{"az_166_feet", command("Az", {0, 0, 1, 0}), "cable delay 256 ns (about 166 feet)"},
        WordsCase{"ab_west", command("Ab", {255, 5, 0}), "time zone -5:00"},
        WordsCase{"ab_east_half_hour", command("Ab", {0, 9, 30}), "time zone +9:30"},
        WordsCase{"ab_utc", command("Ab", {255, 0, 0}), "time zone 0:00 (UTC)"},
        WordsCase{"ab_west_half_hour", command("Ab", {255, 0, 30}), "time zone -0:30"},
        WordsCase{"ab_unknown_sign", command("Ab", {7, 5, 0}), "time zone 5:00 with the unknown sign byte 07"},
        WordsCase{"ba_6_channel", command("Ba", {1}), "receiver type 6 channel"},
        WordsCase{"ba_8_channel", command("Ba", {0}), "receiver type 8 channel"},
        WordsCase{"ea_6_channel", command("Ea", {0}), "receiver type 6 channel"},
        WordsCase{"ea_8_channel", command("Ea", {1}), "receiver type 8 channel"},
        WordsCase{"ba_unexpected", command("Ba", {2}), "unexpected value 02 (Tarvel sends 00 or 01)"},
        WordsCase{"gb", command("Gb", {1, 1, 7, 213, 0, 0, 0, 255, 5, 0}),
                  "set date 01-01-2005, set time 00:00:00, time zone -5:00"},
        WordsCase{"gb_set", command("Gb", {7, 15, 7, 223, 12, 34, 56, 0, 5, 30}),
                  "set date 07-15-2015, set time 12:34:56, time zone +5:30"},
        WordsCase{"ha", command("Ha", {1}), "receiver type 12 channel"},
        WordsCase{"gc", command("Gc", {1}), "receiver type 12 channel"},
        WordsCase{"gc_unexpected", command("Gc", {0}), "unexpected value 00 (Tarvel sends 01)"},
        WordsCase{"aa", command("Aa", {12, 34, 56}), "set time 12:34:56"},
        WordsCase{"ac", command("Ac", {7, 15, 7, 223}), "set date 07-15-2015"},
        WordsCase{"ac_no_lower_bound", command("Ac", {0, 0, 7, 208}), "set date 00-00-2000"}),
    [](const auto& info) { return std::string(info.param.legend); });

// Words mode adds nothing under a relay message or unknown bytes. The trailing "xyz" only appears
// once idle() flushes it, and with no line of words after it.
TEST(Decoder, PutsNoWordsUnderRelayMessagesOrUnknownBytes) {
  Decoder d(Decoder::Words::on);
  Lines lines = d.feed(relay_message({5, 30, 0, 0, 59, 59, 12, 7}) + "xyz");
  for (auto& l : d.idle()) lines.push_back(l);
  EXPECT_EQ(lines, (Lines{"relay 05:30 00:00 59:59 12:07", "unknown 78 79 7a"}));
}

}  // namespace
}  // namespace tarvel::clocksim
