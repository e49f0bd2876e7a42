#pragma once
// A step that fails throws a Failure carrying the description text that the
// traps show to the user.
#include <stdexcept>
#include <string>

namespace tarvel {

class Failure : public std::runtime_error {
 public:
  // `kind` names what sort of failure this is when the description quotes
  // what changes from one time to the next (a received text, a date), so
  // that a failure which repeats is recognised as the same.
  explicit Failure(const std::string& description, std::string kind = {})
      : std::runtime_error(description), kind_(std::move(kind)) {}
  std::string description() const { return what(); }
  // The kind, or the description itself when none was named.
  std::string kind() const { return kind_.empty() ? description() : kind_; }

 private:
  std::string kind_;
};

}  // namespace tarvel
