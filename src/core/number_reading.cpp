#include "core/number_reading.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <string>

#include "core/text_chars.h"

namespace tarvel {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Length of the longest prefix of `text` that forms a number:
// [sign] digits [. digits] [(e|E) [sign] digits]. At least one digit is
// needed for the mantissa; an exponent without digits is not part of it.
std::size_t number_prefix(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) {
    ++i;
    ++digits;
  }
  if (i < text.size() && text[i] == '.') {
    std::size_t j = i + 1;
    std::size_t fraction = 0;
    while (j < text.size() && is_digit(text[j])) {
      ++j;
      ++fraction;
    }
    if (digits + fraction > 0) {
      i = j;
      digits += fraction;
    }
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    std::size_t exponent = 0;
    while (j < text.size() && is_digit(text[j])) {
      ++j;
      ++exponent;
    }
    if (exponent > 0) i = j;
  }
  return i;
}

double parse(std::string_view number) {
  // strtod_l with the "C" locale reads the same whatever the process's
  // locale: a program running in a decimal-comma locale still reads "3.5"
  // as 3.5. On a copy, since the view is not NUL-terminated; the prefix is
  // known to be a plain decimal number, and too large a number gives
  // HUGE_VAL, which the callers refuse or clamp.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const std::string copy(number);
  return strtod_l(copy.c_str(), nullptr, c_locale);
}

}  // namespace

double leading_number(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && is_blank(text[start])) ++start;
  const std::string_view rest = text.substr(start);
  const std::size_t length = number_prefix(rest);
  return length == 0 ? 0.0 : parse(rest.substr(0, length));
}

std::optional<double> strict_number(std::string_view text) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && is_blank(text[start])) ++start;
  while (end > start && is_blank(text[end - 1])) --end;
  const std::string_view core = text.substr(start, end - start);
  if (core.empty() || number_prefix(core) != core.size()) return std::nullopt;
  return parse(core);
}

double round_half_even(double value) {
  // Exact steps only, so that the rounding mode a caller left in force does
  // not matter (switching the mode around nearbyint does not hold: the
  // compiler may move the rounding across the switch). On the magnitude,
  // floor is exact, and so is the fraction: below 1 it is the magnitude
  // itself, from 1 up the floor is at least half the magnitude, and such a
  // difference is exact.
  if (!std::isfinite(value)) return value;
  const double magnitude = std::fabs(value);
  const double whole = std::floor(magnitude);
  const double fraction = magnitude - whole;
  const bool up = fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0);
  return std::copysign(up ? whole + 1.0 : whole, value);
}

std::optional<std::int16_t> to_int16(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double rounded = round_half_even(value);
  if (rounded < -32768.0 || rounded > 32767.0) return std::nullopt;
  return static_cast<std::int16_t>(rounded);
}

std::optional<std::int16_t> strict_int16(std::string_view text) {
  const auto number = strict_number(text);
  if (!number) return std::nullopt;
  return to_int16(*number);
}

}  // namespace tarvel
