#pragma once
// A step that fails throws a Failure carrying the description text that the
// traps show to the user.
#include <stdexcept>
#include <string>

namespace tarvel {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& description) : std::runtime_error(description) {}
  std::string description() const { return what(); }
};

}  // namespace tarvel
