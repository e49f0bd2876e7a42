// The settings file as text: what a value reads as, what storing one changes
// (that one value, nothing else), which lines cannot be read, and what is
// left of a damaged file.
#include "settings/ini_document.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "settings/ini_file_check.h"

namespace tarvel {
namespace {

using namespace std::string_literals;

// ---- Reading: values as QSettings reads them -----------------------------

struct Read {
  // Reads is nullopt when value() is expected to find no such key in that section.
  const char* legend;
  std::string file;
  const char* section;
  const char* key;
  std::optional<std::string> reads;
};

// Failure messages then show the row's legend instead of its bytes.
void PrintTo(const Read& row, std::ostream* os) { *os << row.legend; }

class IniValue : public ::testing::TestWithParam<Read> {};

TEST_P(IniValue, ReadsAsQSettingsReadsIt) {
  const Read& row = GetParam();
  EXPECT_EQ(IniDocument(row.file).value(row.section, row.key), row.reads);
}

// Rows in the data: quotes keep ";" and leading blanks as text; unquoted commas make a list that
// is joined without its blanks ("a, b ,c" reads "a,b,c"); "@@" reads as one "@"; a lone CR ends
// the value; the later of two equal keys wins, even across sections; section names are case
// sensitive; "%5A" in a key reads as the key "TZ".
INSTANTIATE_TEST_SUITE_P(
    Files, IniValue,
    ::testing::Values(
        Read{"plain", "[Startup]\nTZ=26\n", "Startup", "TZ", "26"},
        Read{"blanks_around", "[Startup]\n  Min0 = 5  \n", "Startup", "Min0", "5"},
        Read{"comment_after_value", "[Startup]\nTZ=26 ; UTC+1\n", "Startup", "TZ", "26"},
        Read{"quoted_semicolon", "[Startup]\nX=\"1;2\" ; note\n", "Startup", "X", "1;2"},
        Read{"quoted_blanks", "[Startup]\nX=\" 400\"\n", "Startup", "X", " 400"},
        Read{"escapes", "[Startup]\nX=a\\tb\\\\c\\\"d\n", "Startup", "X", "a\tb\\c\"d"},
        Read{"hex_and_octal", "[Startup]\nX=\\x41\\101\\x7f\n", "Startup", "X", "AA\x7f"},
        Read{"list", "[Ports]\nCom3=a, b ,c\n", "Ports", "Com3", "a,b,c"},
        Read{"doubled_at", "[Startup]\nX=@@5\n", "Startup", "X", "@5"},
        Read{"string_with_nul", "[Startup]\nX=@String(a\\0\\x31)\n", "Startup", "X",
             "a\0"s
             "1"},
        Read{"raw_nul_byte",
             "[Startup]\nCableFeet=1\0"s
             "8\n",
             "Startup", "CableFeet",
             "1\0"s
             "8"},
        Read{"quoted_over_two_lines", "[Startup]\nCableFeet=\"18,\n5\"\nTZ=3\n", "Startup", "CableFeet", "18,\n5"},
        Read{"line_after_a_quoted_one", "[Startup]\nCableFeet=\"18,\n5\"\nTZ=3\n", "Startup", "TZ", "3"},
        Read{"backslash_continues", "[Startup]\nX=ab\\\ncd\n", "Startup", "X", "abcd"},
        Read{"crlf", "[Startup]\r\nTZ=26\r\n", "Startup", "TZ", "26"},
        Read{"lone_cr_ends_the_value", "[Startup]\nTZ=26\rMin0=5\n", "Startup", "TZ", "26"},
        Read{"byte_order_mark", "\xEF\xBB\xBF[Startup]\nTZ=26\n", "Startup", "TZ", "26"},
        Read{"utf8", "[Ports]\nCom1=/dev/serial/by-id/\xC3\xBC\n", "Ports", "Com1", "/dev/serial/by-id/\xC3\xBC"},
        Read{"last_of_two_wins", "[Startup]\nTZ=1\n[Ports]\nCom1=x\n[Startup]\nTZ=2\n", "Startup", "TZ", "2"},
        Read{"empty_value", "[Startup]\nMilliOffset=\n", "Startup", "MilliOffset", ""},
        Read{"section_names_keep_case", "[startup]\nTZ=1\n", "Startup", "TZ", std::nullopt},
        Read{"key_in_other_section", "[Ports]\nTZ=1\n", "Startup", "TZ", std::nullopt},
        Read{"commented_out", "[Startup]\n;TZ=1\n# TZ=2\n", "Startup", "TZ", std::nullopt},
        Read{"escaped_key", "[Startup]\nT%5A=7\n", "Startup", "TZ", "7"}),
    [](const auto& info) { return std::string(info.param.legend); });

// ---- Storing a value changes its line and nothing else -------------------

struct Store {
  // Before is the whole file text, and after is the exact bytes expected once text is stored under
  // section and key.
  const char* legend;
  std::string before;
  const char* section;
  const char* key;
  std::string text;
  std::string after;
};

void PrintTo(const Store& row, std::ostream* os) { *os << row.legend; }

class IniSet : public ::testing::TestWithParam<Store> {};

// Checks both the bytes and that the stored text reads back through value().
TEST_P(IniSet, ChangesOnlyTheLineOfTheKey) {
  const Store& row = GetParam();
  IniDocument document(row.before);
  document.set(row.section, row.key, row.text);
  EXPECT_EQ(document.bytes(), row.after);
  EXPECT_EQ(document.value(row.section, row.key), row.text);
}

// Rows in the data: a new key goes right after the section's last key, ahead of the blank lines
// and comments before the next header; a new section goes at the end after a blank line; a missing
// final line break is added first; CRLF files get a CRLF line; " 400" is stored quoted; of two
// equal keys only the last is replaced; a value over two lines becomes one.
INSTANTIATE_TEST_SUITE_P(
    Files, IniSet,
    ::testing::Values(
        Store{"empty_file", "", "Startup", "Qorcomm", "3", "[Startup]\nQorcomm=3\n"},
        Store{"value_replaced_comment_kept", "; mine\n[Startup]\nTZ=26 ; UTC+1\n", "Startup", "TZ", "27",
              "; mine\n[Startup]\nTZ=27 ; UTC+1\n"},
        Store{"spacing_kept", "[Startup]\nMin0 = 5\n", "Startup", "Min0", "7", "[Startup]\nMin0 = 7\n"},
        Store{"new_key_after_the_last_key", "[Startup]\nTZ=26\n\n; the clock on USB\n[Ports]\nCom3=/dev/ttyUSB0\n",
              "Startup", "Enabled", "0",
              "[Startup]\nTZ=26\nEnabled=0\n\n; the clock on USB\n[Ports]\nCom3=/dev/ttyUSB0\n"},
        Store{"new_key_under_a_bare_header", "[Startup]\n; nothing yet\n", "Startup", "TZ", "26",
              "[Startup]\nTZ=26\n; nothing yet\n"},
        Store{"new_section_at_the_end", "[Ports]\nCom3=/dev/ttyUSB0\n", "Startup", "TZ", "26",
              "[Ports]\nCom3=/dev/ttyUSB0\n\n[Startup]\nTZ=26\n"},
        Store{"no_line_break_at_the_end", "[Startup]\nTZ=26", "Startup", "Enabled", "0",
              "[Startup]\nTZ=26\nEnabled=0\n"},
        Store{"crlf_kept", "[Startup]\r\nTZ=26\r\n", "Startup", "Enabled", "0", "[Startup]\r\nTZ=26\r\nEnabled=0\r\n"},
        Store{"byte_order_mark_kept", "\xEF\xBB\xBF[Startup]\nTZ=26\n", "Startup", "TZ", "1",
              "\xEF\xBB\xBF[Startup]\nTZ=1\n"},
        Store{"value_over_two_lines_becomes_one", "[Startup]\nCableFeet=\"18,\n5\"\nTZ=3\n", "Startup", "CableFeet",
              "20", "[Startup]\nCableFeet=20\nTZ=3\n"},
        Store{"after_a_value_ending_the_file_in_a_backslash", "[Startup]\nCableFeet=18\\", "Startup", "UpdatePeriod",
              "7", "[Startup]\nCableFeet=18\\\n\nUpdatePeriod=7\n"},
        Store{"after_a_value_continued_past_a_lone_cr_that_ends_the_file", "[Startup]\nCableFeet=18\\\r", "Startup",
              "UpdatePeriod", "7", "[Startup]\nCableFeet=18\\\r\n\nUpdatePeriod=7\n"},
        Store{"after_a_header_ending_the_file_in_a_backslash", "[Startup]\\", "Startup", "UpdatePeriod", "7",
              "[Startup]\\\n\nUpdatePeriod=7\n"},
        Store{"last_of_two_replaced", "[Startup]\nTZ=1\nTZ=2\n", "Startup", "TZ", "3", "[Startup]\nTZ=1\nTZ=3\n"},
        Store{"encoded_as_qsettings_does", "[Startup]\nMilliOffset=0\n", "Startup", "MilliOffset", " 400",
              "[Startup]\nMilliOffset=\" 400\"\n"},
        Store{"other_sections_byte_for_byte",
              "[Ports]\nCom3=a, b\nCom4=@Variant(\\0\\0\\0\\x7f)\nCom5=\"x\\0y\"\nCom6=1\0"s
              "2\n",
              "Startup", "TZ", "26",
              "[Ports]\nCom3=a, b\nCom4=@Variant(\\0\\0\\0\\x7f)\nCom5=\"x\\0y\"\nCom6=1\0"s
              "2\n\n[Startup]\nTZ=26\n"}),
    [](const auto& info) { return std::string(info.param.legend); });

// ---- Lines that cannot be read ---------------------------------------------

struct Check {
  // First_unreadable is a line number counted from 1, or 0 when every line reads.
  const char* legend;
  std::string file;
  int first_unreadable;
};

void PrintTo(const Check& row, std::ostream* os) { *os << row.legend; }

class IniCheck : public ::testing::TestWithParam<Check> {};

TEST_P(IniCheck, FindsTheFirstLineThatCannotBeRead) {
  EXPECT_EQ(first_unreadable_ini_line(GetParam().file), GetParam().first_unreadable);
}

INSTANTIATE_TEST_SUITE_P(Files, IniCheck,
                         ::testing::Values(Check{"empty", "", 0},
                                           Check{"comments_and_blanks", "; a\n# b\n\n  \n[Startup]\nTZ=26 ; c\n", 0},
                                           Check{"line_without_equals", "[Startup]\nTZ=26\nQorcomm 3\n", 3},
                                           Check{"header_without_bracket", "[Ports\nCom3=x\n", 1},
                                           Check{"byte_order_mark", "\xEF\xBB\xBF[Startup]\nTZ=26\n", 0},
                                           Check{"byte_order_mark_then_garbage", "\xEF\xBB\xBFgarbage\n", 1},
                                           Check{"quoted_over_two_lines", "[Startup]\nCableFeet=\"18,\n5\"\nbad\n", 4},
                                           Check{"quote_open_to_the_end", "[Startup]\nTZ=\"26\nMin0=5\n", 2},
                                           Check{"crlf_numbers", "[S]\r\nA=1\r\nbad\r\n", 3},
                                           // A lone CR ends a line for the reader, but vi, less and
                                           // grep show "A=1^Mbad" as line 2 of the file.
                                           Check{"lone_cr_inside_a_numbered_line", "[S]\nA=1\rbad\n", 2},
                                           Check{"lines_after_a_lone_cr", "[S]\nA=1\rB=2\nbad\n", 3},
                                           Check{"zero_filled", std::string(64, '\0'), 1}),
                         [](const auto& info) { return std::string(info.param.legend); });

// ---- What is left of a damaged file ----------------------------------------

struct Repair {
  // Damaged is the file as read; readable is the exact text that readable_part() must give for it.
  const char* legend;
  std::string damaged;
  std::string readable;
};

void PrintTo(const Repair& row, std::ostream* os) { *os << row.legend; }

class IniRepair : public ::testing::TestWithParam<Repair> {};

// Besides its bytes, the result must itself have no unreadable line, which first_unreadable_line()
// reports as 0.
TEST_P(IniRepair, KeepsEveryLineThatReads) {
  const IniDocument readable = IniDocument(GetParam().damaged).readable_part();
  EXPECT_EQ(readable.bytes(), GetParam().readable);
  EXPECT_EQ(readable.first_unreadable_line(), 0);
}

// Rows in the data: unreadable lines are dropped; a header missing "]" is closed; a byte that is
// not UTF-8 becomes EF BF BD (U+FFFD); an open quote drops only its own line, so Min0=5 is kept;
// comments and the byte order mark stay.
INSTANTIATE_TEST_SUITE_P(
    Files, IniRepair,
    ::testing::Values(
        Repair{"line_left_out", "[Startup]\nTZ=26\nQorcomm 3\nMin0=5\n", "[Startup]\nTZ=26\nMin0=5\n"},
        Repair{"header_closed", "[Startup]\nTZ=26\n[Ports\nCom3=/dev/ttyUSB0\n",
               "[Startup]\nTZ=26\n[Ports]\nCom3=/dev/ttyUSB0\n"},
        Repair{"not_utf8_replaced", "[Startup]\nCableFeet=18\xff\n", "[Startup]\nCableFeet=18\xEF\xBF\xBD\n"},
        Repair{"open_quote_line_left_out", "[Startup]\nTZ=\"26\nMin0=5\n", "[Startup]\nMin0=5\n"},
        Repair{"comments_and_mark_kept", "\xEF\xBB\xBF; c\n[S]\nbad\nA=1\n", "\xEF\xBB\xBF; c\n[S]\nA=1\n"}),
    [](const auto& info) { return std::string(info.param.legend); });

}  // namespace
}  // namespace tarvel
