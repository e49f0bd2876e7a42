// The checks made on the raw text of the settings file before the store reads
// it, fed any bytes.
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>

#include "core/utf8.h"
#include "fuzz/fuzz_check.h"
#include "settings/ini_file_check.h"

namespace {

using namespace tarvel;

// Lines as vi, less and grep count them, and as the line named in "line N
// cannot be read" is counted: by their line feeds (a lone CR is part of its
// line), a last line without its line feed counts, an empty text has none.
int line_count(const std::string& text) {
  const auto newlines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  return newlines + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

bool is_continuation_byte(char c) { return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80; }

void check_unreadable_line(const std::string& text) {
  const int line = first_unreadable_ini_line(text);
  FUZZ_CHECK(line >= 0 && line <= line_count(text));
  // What follows on lines of its own cannot make an earlier line unreadable,
  // nor read an unreadable one.
  const std::string longer = text + "\nno equals sign\n[Startup]\nKey=1\n";
  const int later = first_unreadable_ini_line(longer);
  if (line != 0) {
    FUZZ_CHECK(later == line);
  } else {
    FUZZ_CHECK(later == 0 || later > line_count(text));
  }
}

void check_utf8(const std::string& text) {
  const bool valid = is_valid_utf8(text);
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<std::uint8_t>(c) < 0x80; })) {
    FUZZ_CHECK(valid);
  }
  if (!valid) return;
  // Valid UTF-8 cut where a character starts is valid on both sides, and a
  // character cut in two is not. (At most some 64 cuts, to stay fast.)
  const std::size_t step = std::max<std::size_t>(1, text.size() / 64);
  for (std::size_t cut = 1; cut < text.size(); cut += step) {
    const bool at_start = !is_continuation_byte(text[cut]);
    const bool halves = is_valid_utf8(text.substr(0, cut)) && is_valid_utf8(text.substr(cut));
    FUZZ_CHECK(halves == at_start);
  }
}

void check_copy_name(const std::string& text) {
  std::uint64_t seed = 0;
  for (const char c : text.substr(0, 8)) seed = seed * 256 + static_cast<std::uint8_t>(c);
  // Any moment from 1970 to the start of 9999, whatever the local zone.
  const auto when = static_cast<std::time_t>(seed % 253370764800);
  const std::string path = "/home/user/.config/Tarvel/Tarvel.ini";
  const std::string name = unreadable_copy_name(path, when);
  const std::string prefix = path + ".unreadable-";
  FUZZ_CHECK(name.compare(0, prefix.size(), prefix) == 0);
  const std::string stamp = name.substr(prefix.size());
  FUZZ_CHECK(stamp.size() == 15 && stamp[8] == '-');
  for (std::size_t k = 0; k < stamp.size(); ++k) {
    if (k != 8) FUZZ_CHECK(stamp[k] >= '0' && stamp[k] <= '9');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  check_unreadable_line(text);
  check_utf8(text);
  check_copy_name(text);
  return 0;
}
