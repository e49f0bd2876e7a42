#pragma once
// UTF-8 as outside texts hold it: the settings file, what a device sent.
#include <cstddef>
#include <string>
#include <string_view>

namespace tarvel {

bool is_valid_utf8(const std::string& text);

// The length of the UTF-8 sequence that starts at `pos`, with its code point
// in `code`; 0 when the bytes there are not UTF-8 (overlong forms and
// surrogates included).
std::size_t utf8_sequence_at(std::string_view text, std::size_t pos, char32_t& code);

// The text with each byte that does not start a UTF-8 sequence replaced by
// U+FFFD.
std::string valid_utf8_of(std::string_view text);

}  // namespace tarvel
