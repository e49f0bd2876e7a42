// The controls' 8-bit texts and UTF-8: in the settings file and in messages.
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvel {
namespace {

// One case for a parameterized test: the input text, the exact text expected back, and a legend
// that names the case.
struct TextCase {
  const char* legend;
  std::string from;
  std::string to;
};

// Makes gtest print a failing case by its legend rather than by its raw bytes, which may not be
// printable.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.legend; }

class Latin1OfUtf8 : public ::testing::TestWithParam<TextCase> {};

TEST_P(Latin1OfUtf8, KeepsWhatAControlCanHold) { EXPECT_EQ(latin1_of_utf8(GetParam().from), GetParam().to); }

INSTANTIATE_TEST_SUITE_P(Texts, Latin1OfUtf8,
                         ::testing::Values(TextCase{"ascii", "18", "18"}, TextCase{"e_acute", "18\xc3\xa9", "18\xe9"},
                                           TextCase{"y_diaeresis_the_last", "\xc3\xbf", "\xff"},
                                           TextCase{"euro_beyond_latin1", "5\xe2\x82\xac", "5?"},
                                           TextCase{"emoji_beyond_latin1", "\xf0\x9f\x95\x90!", "?!"},
                                           TextCase{"not_utf8", "a\xe9z", "a?z"}, TextCase{"cut_short", "a\xc3", "a?"},
                                           TextCase{"overlong_slash", "\xc0\xaf", "??"}),
                         [](const auto& info) { return std::string(info.param.legend); });

// Every text a control can hold comes back from the file as it went in.
TEST(Utf8OfLatin1, EveryByteComesBackAsItWent) {
  std::string all;
  // Every byte value from 0 to 255, in order.
  for (int code = 0; code < 256; ++code) all.push_back(static_cast<char>(code));
  const std::string utf8 = utf8_of_latin1(all);
  EXPECT_TRUE(is_valid_utf8(utf8));
  // Bytes 0–127 stay one byte and bytes 128–255 become two, so 128 + 256 = 384.
  EXPECT_EQ(utf8.size(), 128u + 2u * 128u);
  EXPECT_EQ(utf8_of_latin1("18\xe9"), "18\xc3\xa9");
  // Reading back gives all 256 bytes unchanged.
  EXPECT_EQ(latin1_of_utf8(utf8), all);
}

class MessageUtf8 : public ::testing::TestWithParam<TextCase> {};

TEST_P(MessageUtf8, ReadsUtf8AsItStandsAndElseLatin1) { EXPECT_EQ(message_utf8(GetParam().from), GetParam().to); }

// Valid UTF-8 is kept as it is; otherwise each byte is read as Latin-1, so the three surrogate
// bytes become six.
INSTANTIATE_TEST_SUITE_P(Messages, MessageUtf8,
                         ::testing::Values(TextCase{"plain", "Setting TZ holds \"abc\"", "Setting TZ holds \"abc\""},
                                           TextCase{"latin1_from_a_box", "holds \"18\xe9\"", "holds \"18\xc3\xa9\""},
                                           TextCase{"utf8_device_name", "usb-G\xc3\xa4rtner", "usb-G\xc3\xa4rtner"},
                                           // A surrogate written as UTF-8 is not UTF-8.
                                           TextCase{"surrogate", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"}),
                         [](const auto& info) { return std::string(info.param.legend); });

}  // namespace
}  // namespace tarvel
