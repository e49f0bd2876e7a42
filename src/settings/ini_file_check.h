#pragma once
// Checks on the raw text of the settings file: lines that cannot be read,
// bytes that are not UTF-8, and the name of the copy kept of a file that
// cannot be read as a whole.
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

namespace tarvel {

// Line number (1-based, counting line feeds) of the first line that cannot
// be read (no "=", a section header without its "]", a quote still open at
// the end), or 0 when every line reads. Comments, blank lines, lines
// continued from the line before and a UTF-8 byte-order mark at the start
// count as readable.
int first_unreadable_ini_line(const std::string& text);

bool is_valid_utf8(const std::string& text);

// The length of the UTF-8 sequence that starts at `pos`, with its code point
// in `code`; 0 when the bytes there are not UTF-8 (overlong forms and
// surrogates included).
std::size_t utf8_sequence_at(std::string_view text, std::size_t pos, char32_t& code);

// The text with each byte that does not start a UTF-8 sequence replaced by
// U+FFFD.
std::string valid_utf8_of(std::string_view text);

// "<path>.unreadable-20261216-221530": where a copy of an unreadable
// settings file is kept, named after the local time it was made.
std::string unreadable_copy_name(const std::string& path, std::time_t when);

}  // namespace tarvel
