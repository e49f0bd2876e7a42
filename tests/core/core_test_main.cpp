// The core's tests, run as they are or, when TARVEL_NUMERIC_LOCALE names a
// locale, with that locale's numbers in force (LC_NUMERIC), as a program
// started on a decimal-comma desktop has them: the readings must not change.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/numeric_locale.h"

namespace {

// What a run that cannot have its locale returns: ctest counts it as skipped.
constexpr int kSkipped = 77;

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (const char* name = std::getenv("TARVEL_NUMERIC_LOCALE")) {
    const std::string missing = tarvel::testing::use_numeric_locale(name);
    if (!missing.empty()) {
      std::fprintf(stderr, "skipped: %s\n", missing.c_str());
      return kSkipped;
    }
    std::printf("numbers in the locale %s, decimal point \"%s\"\n", name, std::localeconv()->decimal_point);
  }
  return RUN_ALL_TESTS();
}
