#include "os/error_text.h"

#include <cstring>

namespace tarvel {
namespace {

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// The first letter lower-cased, unless it starts a word in capitals ("RFS
// specific error", "XENIX"), which stays as it is.
std::string in_sentence(std::string text) {
  if (text.size() >= 2 && is_upper(text[0]) && !is_upper(text[1])) text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace

std::string error_text(int error) {
  char buffer[256];
  // The GNU strerror_r: the words, in the buffer or in a table of its own.
  return in_sentence(::strerror_r(error, buffer, sizeof buffer));
}

std::string error_text(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category())
    return error_text(error.value());
  return in_sentence(error.message());
}

}  // namespace tarvel
