#pragma once
// UTF-8 as outside texts hold it: the settings file, what a device sent.
#include <cstddef>
#include <string>
#include <string_view>

namespace tarvel {

bool is_valid_utf8(std::string_view text);

// The length of the UTF-8 sequence that starts at `pos`, with its code point
// in `code`; 0 when the bytes there are not UTF-8 (overlong forms and
// surrogates included).
std::size_t utf8_sequence_at(std::string_view text, std::size_t pos, char32_t& code);

// The text with each byte that does not start a UTF-8 sequence replaced by
// U+FFFD.
std::string valid_utf8_of(std::string_view text);

// The controls hold 8-bit texts, one character per byte, as the widgets show
// them (Latin-1: the byte is the character's code). Such a text in UTF-8.
std::string utf8_of_latin1(std::string_view text);
// A UTF-8 text as the controls hold it: each character beyond Latin-1, and
// each byte that is not part of UTF-8, becomes "?".
std::string latin1_of_utf8(std::string_view text);
// A message in UTF-8. The program's own words are ASCII, device and file
// names may be UTF-8, and the texts it quotes from the controls are Latin-1:
// the text as it stands when it reads as UTF-8, else read as Latin-1.
std::string message_utf8(std::string_view text);

}  // namespace tarvel
