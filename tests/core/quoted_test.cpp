// Outside texts in messages: control characters made visible, UTF-8 letters
// kept, and every other byte shown so that the message stays valid UTF-8.
#include "core/quoted.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvel {
namespace {

// One row: a legend naming the case, the raw bytes, and the expected form with its surrounding
// quotes.
struct QuotedCase {
  const char* legend;
  std::string text;
  std::string shown;
};

// googletest prints a failing parameter with this, so the legend appears instead of raw bytes that
// may be control characters.
void PrintTo(const QuotedCase& c, std::ostream* os) { *os << c.legend; }

class Quoted : public ::testing::TestWithParam<QuotedCase> {};

TEST_P(Quoted, ShowsEveryByteSafely) { EXPECT_EQ(tarvel::quoted(GetParam().text), GetParam().shown); }

// Control bytes, DEL and bytes outside valid UTF-8 become \x with two lowercase hex digits, and a
// backslash is doubled. Well-formed UTF-8 is kept, including c2 a0, but the two-byte form of the
// 8-bit CSI is shown byte by byte like the lone byte. Cut-short, overlong, surrogate and
// beyond-Unicode sequences are also shown byte by byte.
INSTANTIATE_TEST_SUITE_P(
    Texts, Quoted,
    ::testing::Values(QuotedCase{"plain_frame", "12-16-26  LOC 10:00:00", "\"12-16-26  LOC 10:00:00\""},
                      QuotedCase{"escape_sequence", "\x1b[2J10:00", "\"\\x1b[2J10:00\""},
                      QuotedCase{"line_breaks_and_tab", "a\r\n\tb", "\"a\\x0d\\x0a\\x09b\""},
                      QuotedCase{"delete", "a\x7f", "\"a\\x7f\""}, QuotedCase{"backslash", "C:\\x", "\"C:\\\\x\""},
                      QuotedCase{"nul", std::string("a\0b", 3), "\"a\\x00b\""},
                      QuotedCase{"utf8_letters_kept", "/dev/serial/by-id/f\xc3\xbc\xc3\x9f",
                                 "\"/dev/serial/by-id/f\xc3\xbc\xc3\x9f\""},
                      QuotedCase{"utf8_with_low_continuation_kept", "5 \xe2\x82\xac \xc5\x91",
                                 "\"5 \xe2\x82\xac \xc5\x91\""},
                      QuotedCase{"four_byte_utf8_kept", "\xf0\x9f\x95\x90", "\"\xf0\x9f\x95\x90\""},
                      QuotedCase{"eight_bit_csi_byte",
                                 "\x9b"
                                 "2J",
                                 "\"\\x9b2J\""},
                      QuotedCase{"eight_bit_csi_in_utf8",
                                 "\xc2\x9b"
                                 "2J",
                                 "\"\\xc2\\x9b2J\""},
                      QuotedCase{"no_break_space_kept",
                                 "a\xc2\xa0"
                                 "b",
                                 "\"a\xc2\xa0"
                                 "b\""},
                      QuotedCase{"latin1_letter", "caf\xe9", "\"caf\\xe9\""},
                      QuotedCase{"sequence_cut_short", "x\xe2\x82", "\"x\\xe2\\x82\""},
                      QuotedCase{"overlong_slash", "\xc0\xaf", "\"\\xc0\\xaf\""},
                      QuotedCase{"surrogate", "\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},
                      QuotedCase{"beyond_unicode", "\xf4\x90\x80\x80", "\"\\xf4\\x90\\x80\\x80\""}),
    [](const auto& info) { return std::string(info.param.legend); });

// Same rows and printing, for quoted_latin1, which takes each byte as one Latin-1 character.
class QuotedLatin1 : public ::testing::TestWithParam<QuotedCase> {};

// The controls' 8-bit texts: their letters as typed, their controls visible.
TEST_P(QuotedLatin1, ShowsAControlsTextAsTyped) { EXPECT_EQ(quoted_latin1(GetParam().text), GetParam().shown); }

// e9 comes out as its UTF-8 form c3 a9, while 9b becomes c2 9b and is then shown escaped, just as
// quoted shows that pair.
INSTANTIATE_TEST_SUITE_P(Texts, QuotedLatin1,
                         ::testing::Values(QuotedCase{"plain", "123456", "\"123456\""},
                                           QuotedCase{"latin1_letter", "caf\xe9", "\"caf\xc3\xa9\""},
                                           QuotedCase{"escape_sequence", "\x1b[2J", "\"\\x1b[2J\""},
                                           QuotedCase{"eight_bit_csi",
                                                      "\x9b"
                                                      "2J",
                                                      "\"\\xc2\\x9b2J\""}),
                         [](const auto& info) { return std::string(info.param.legend); });

}  // namespace
}  // namespace tarvel
