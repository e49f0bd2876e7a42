#pragma once
// Names of table-driven GoogleTest cases taken from their legends: letters
// and digits kept, every other character "_" ("only the latest sixty" gives
// only_the_latest_sixty). For INSTANTIATE_TEST_SUITE_P's name generator.
#include <cctype>
#include <string>

namespace tarvel::testing {

struct NameFromLegend {
  template <typename Info>
  std::string operator()(const Info& info) const {
    std::string name = info.param.legend;
    for (char& ch : name)
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
  }
};

}  // namespace tarvel::testing
