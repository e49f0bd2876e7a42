#pragma once
// The two readings of a text as a number.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvel {

// The leading numeric part of a text, as the numeric text boxes are read:
// leading blanks skipped, then an optional sign, digits, a decimal point and
// an exponent as far as they go. "" and "-" read 0, "12ab" 12, "4-1" 4.
double leading_number(std::string_view text);

// The whole text as one number: blanks around it are allowed, anything else
// that is not part of the number makes the reading fail ("" fails too).
std::optional<double> strict_number(std::string_view text);

// Rounds to the nearest integer, halves to the even neighbour.
double round_half_even(double value);

// Rounds half to even and fails outside -32768..32767.
std::optional<std::int16_t> to_int16(double value);

// strict_number followed by to_int16: how stored integer settings are read.
std::optional<std::int16_t> strict_int16(std::string_view text);

}  // namespace tarvel
