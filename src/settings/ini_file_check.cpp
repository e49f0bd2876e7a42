#include "settings/ini_file_check.h"

#include <cstdint>
#include <sstream>

namespace tarvel {

namespace {

std::string trimmed(const std::string& line) {
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const auto last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

// Whether a double quote opened on this line stays open at its end.
bool leaves_quote_open(const std::string& line, bool open) {
  for (std::size_t k = 0; k < line.size(); ++k) {
    if (line[k] == '\\') {
      ++k;  // an escaped character, quote or not
    } else if (line[k] == '"') {
      open = !open;
    }
  }
  return open;
}

}  // namespace

int first_unreadable_ini_line(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  bool continued = false;
  bool quote_open = false;
  while (std::getline(in, line)) {
    ++number;
    const std::string body = trimmed(line);
    const bool was_continued = continued || quote_open;
    quote_open = leaves_quote_open(line, quote_open);
    continued = !body.empty() && body.back() == '\\';
    if (was_continued || body.empty() || body[0] == ';' || body[0] == '#') continue;
    if (body[0] == '[') {
      if (body.find(']') == std::string::npos) return number;
      quote_open = false;
      continue;
    }
    if (body.find('=') == std::string::npos) return number;
  }
  return 0;
}

bool is_valid_utf8(const std::string& text) {
  std::size_t k = 0;
  const std::size_t n = text.size();
  while (k < n) {
    const auto c = static_cast<std::uint8_t>(text[k]);
    std::size_t extra = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      ++k;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    for (std::size_t j = 1; j <= extra; ++j) {
      if (k + j >= n) return false;
      const auto d = static_cast<std::uint8_t>(text[k + j]);
      if ((d & 0xC0) != 0x80) return false;
      code = (code << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
    static const std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    k += extra + 1;
  }
  return true;
}

std::string unreadable_copy_name(const std::string& path, std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return path + ".unreadable-" + stamp;
}

}  // namespace tarvel
