#pragma once
// Sets or clears an environment variable for one test, and puts back what
// was there before.
#include <cstdlib>
#include <optional>
#include <string>

namespace tarvel::testing {

class ScopedVariable {
 public:
  // A null value clears the variable.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) before_ = old;
    set(value);
  }
  ~ScopedVariable() { restore(); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

  // Puts back what was there before.
  void restore() { set(before_ ? before_->c_str() : nullptr); }

  void set(const char* value) {
    if (value != nullptr) {
      setenv(name_.c_str(), value, 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> before_;
};

}  // namespace tarvel::testing
