#pragma once
// The texts of a frame that stand for nothing given: six blank date
// characters when the master clock gives no date.
#include <string>

namespace tarvel {

inline const std::string kNoDate(6, ' ');

}  // namespace tarvel
