// The two readings of a text as a number, and the rounding to a 16-bit
// integer, fed any bytes (NULs included), under each of the four rounding
// modes a caller may have left in force.
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/number_reading.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace tarvel;

bool same_number(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void check_rounding(double value) {
  const double rounded = round_half_even(value);
  if (!std::isfinite(value)) {
    FUZZ_CHECK(same_number(rounded, value));
    return;
  }
  FUZZ_CHECK(rounded == std::floor(rounded));
  const double off = std::fabs(rounded - value);
  FUZZ_CHECK(off <= 0.5);
  if (off == 0.5) FUZZ_CHECK(std::fmod(rounded, 2.0) == 0.0);

  const auto small = to_int16(value);
  if (small) {
    FUZZ_CHECK(static_cast<double>(*small) == rounded);
  } else {
    FUZZ_CHECK(rounded < -32768.0 || rounded > 32767.0);
  }
}

void check_readings(std::string_view text) {
  const double leading = leading_number(text);
  FUZZ_CHECK(!std::isnan(leading));
  check_rounding(leading);

  const auto strict = strict_number(text);
  if (strict) {
    // Nothing but the number and blanks around it...
    FUZZ_CHECK(text.find_first_not_of(" \t0123456789+-.eE") == std::string_view::npos);
    // ...and it reads the same by its leading part.
    FUZZ_CHECK(same_number(*strict, leading));
    const auto small = strict_int16(text);
    const auto expected = to_int16(*strict);
    FUZZ_CHECK(small.has_value() == expected.has_value());
    if (small) FUZZ_CHECK(*small == *expected);
  } else {
    FUZZ_CHECK(!strict_int16(text));
  }

  // Blanks around a number change neither reading.
  const std::string padded = " \t" + std::string(text) + "\t ";
  const auto strict_padded = strict_number(padded);
  FUZZ_CHECK(strict_padded.has_value() == strict.has_value());
  if (strict) FUZZ_CHECK(same_number(*strict_padded, *strict));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int before = std::fegetround();
  for (const int mode : {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
    std::fesetround(mode);
    check_readings(text);
    // The rounding leaves the caller's mode as it found it.
    FUZZ_CHECK(std::fegetround() == mode);
  }
  std::fesetround(before);
  return 0;
}
