#include "settings/ini_document.h"

#include <algorithm>
#include <cstdint>

#include "core/utf8.h"

namespace tarvel {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr auto npos = std::string_view::npos;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_break(char c) { return c == '\n' || c == '\r'; }

int hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[k]) != lower(b[k])) return false;
  }
  return true;
}

void append_utf8(std::string& out, char32_t code) {
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Calls `each` with every character of the UTF-8 text; a byte that is not
// UTF-8 counts as U+FFFD.
template <typename Each>
void for_each_character(std::string_view text, Each each) {
  char32_t code = 0;
  for (std::size_t k = 0; k < text.size();) {
    const std::size_t length = utf8_sequence_at(text, k, code);
    k += length == 0 ? 1 : length;
    each(length == 0 ? char32_t{0xFFFD} : code);
  }
}

std::string hex_text(char32_t code, bool upper, int width) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), digits[code % 16]);
    code /= 16;
  } while (code != 0 || static_cast<int>(text.size()) < width);
  return text;
}

// Section and key names: "%XX" and "%UXXXX" stand for a character, "\" for "/".
std::string unescaped_key(std::string_view raw) {
  std::string name;
  for (std::size_t i = 0; i < raw.size();) {
    if (raw[i] == '\\') {
      name += '/';
      ++i;
      continue;
    }
    if (raw[i] == '%' && i + 1 < raw.size()) {
      std::size_t first = i + 1;
      std::size_t digits = 2;
      if (raw[first] == 'U') {
        ++first;
        digits = 4;
      }
      char32_t code = 0;
      bool ok = first + digits <= raw.size();
      for (std::size_t d = 0; ok && d < digits; ++d) {
        const int v = hex_value(static_cast<unsigned char>(raw[first + d]));
        ok = v >= 0;
        code = code * 16 + static_cast<char32_t>(v);
      }
      if (ok) {
        append_utf8(name, code);
        i = first + digits;
        continue;
      }
    }
    name += raw[i++];
  }
  return name;
}

std::string escaped_key(std::string_view name) {
  std::string raw;
  for_each_character(name, [&](char32_t c) {
    if (c == '/') {
      raw += '\\';
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.') {
      raw += static_cast<char>(c);
    } else if (c <= 0xFF) {
      raw += "%";
      raw += hex_text(c, true, 2);
    } else {
      raw += "%U";
      raw += hex_text(c & 0xFFFF, true, 4);
    }
  });
  return raw;
}

// A text value as QSettings writes it: "@" doubled at the start, a text with
// NUL in it as "@String(...)", control characters, quotes and backslashes
// escaped, and the whole in quotes when it holds ";", "," or "=" or starts
// or ends with a blank.
std::string encoded_value(std::string_view text) {
  std::string marked(text);
  if (marked.find('\0') != std::string::npos) {
    marked = std::string("@String(").append(marked).append(")");
  } else if (!marked.empty() && marked[0] == '@') {
    marked.insert(marked.begin(), '@');
  }
  std::string out;
  bool needs_quotes = false;
  // After a numeric escape a hex digit would read as part of it.
  bool escape_next_if_digit = false;
  for_each_character(marked, [&](char32_t c) {
    if (c == ';' || c == ',' || c == '=') needs_quotes = true;
    if (escape_next_if_digit && hex_value(c) >= 0) {
      out += "\\x";
      out += hex_text(c, false, 1);
      return;
    }
    escape_next_if_digit = false;
    switch (c) {
      case '\0':
        out += "\\0";
        escape_next_if_digit = true;
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      case '"':
      case '\\':
        out += '\\';
        out += static_cast<char>(c);
        break;
      default:
        if (c <= 0x1F) {
          out += "\\x";
          out += hex_text(c, false, 1);
          escape_next_if_digit = true;
        } else {
          append_utf8(out, c);
        }
    }
  });
  if (needs_quotes || (!out.empty() && (out.front() == ' ' || out.back() == ' '))) out = '"' + out + '"';
  return out;
}

char simple_escape(char c) {
  switch (c) {
    case 'a':
      return '\a';
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case 'v':
      return '\v';
    case '"':
    case '?':
    case '\'':
    case '\\':
      return c;
    default:
      return 0;
  }
}

// "@@x" is the text "@x"; "@String(...)" and "@ByteArray(...)" hold their
// text. Other typed values ("@Variant(...)", "@Invalid()"...) are not
// anything this program writes and read as they stand.
std::string without_type_marker(const std::string& text) {
  if (text.size() < 2 || text[0] != '@') return text;
  if (text.back() == ')') {
    if (text.starts_with("@String(")) return text.substr(8, text.size() - 9);
    if (text.starts_with("@ByteArray(")) return text.substr(11, text.size() - 12);
  }
  return text[1] == '@' ? text.substr(1) : text;
}

// A value as QSettings reads it: blanks around it dropped unless quoted,
// escapes resolved, items of an unquoted "a, b" list joined by ",".
std::string decoded_value(std::string_view raw) {
  std::string items;
  std::string item;
  bool is_list = false;
  bool in_quotes = false;
  bool item_quoted = false;
  bool cut_short = false;  // a backslash at the very end
  std::size_t i = 0;
  std::size_t keep_blanks_before = 0;  // blanks before here came from escapes
  const auto skip_blanks = [&] {
    while (i < raw.size() && is_blank(raw[i])) ++i;
    keep_blanks_before = item.size();
  };
  const auto drop_trailing_blanks = [&] {
    while (item.size() > keep_blanks_before && is_blank(item.back())) item.pop_back();
  };
  const auto append_unit = [&](std::uint16_t unit) { append_utf8(item, unit); };
  skip_blanks();
  while (i < raw.size()) {
    const char c = raw[i];
    if (c == '\\') {
      if (++i >= raw.size()) {
        cut_short = true;
        break;
      }
      const char e = raw[i++];
      if (const char plain = simple_escape(e); plain != 0) {
        item += plain;
      } else if (e == 'x' && i < raw.size() && hex_value(static_cast<unsigned char>(raw[i])) >= 0) {
        std::uint16_t unit = 0;
        for (; i < raw.size() && hex_value(static_cast<unsigned char>(raw[i])) >= 0; ++i) {
          unit = static_cast<std::uint16_t>(unit * 16 + hex_value(static_cast<unsigned char>(raw[i])));
        }
        append_unit(unit);
      } else if (e >= '0' && e <= '7') {
        auto unit = static_cast<std::uint16_t>(e - '0');
        for (; i < raw.size() && raw[i] >= '0' && raw[i] <= '7'; ++i) {
          unit = static_cast<std::uint16_t>(unit * 8 + (raw[i] - '0'));
        }
        append_unit(unit);
      } else if (is_break(e) && i < raw.size() && is_break(raw[i]) && raw[i] != e) {
        ++i;  // a line continued after "\" CR LF
      }
      keep_blanks_before = item.size();
    } else if (c == '"') {
      ++i;
      item_quoted = true;
      in_quotes = !in_quotes;
      if (!in_quotes) skip_blanks();
    } else if (c == ',' && !in_quotes) {
      if (!item_quoted) drop_trailing_blanks();
      if (is_list) items += ',';
      items += without_type_marker(item);
      is_list = true;
      item.clear();
      item_quoted = false;
      ++i;
      skip_blanks();
    } else {
      std::size_t j = i + 1;
      while (j < raw.size() && raw[j] != '\\' && raw[j] != '"' && raw[j] != ',') ++j;
      item += valid_utf8_of(raw.substr(i, j - i));
      i = j;
    }
  }
  if (!cut_short && !item_quoted) drop_trailing_blanks();
  if (!is_list) return without_type_marker(item);
  return items + "," + without_type_marker(item);
}

}  // namespace

IniDocument::IniDocument(std::string bytes) : bytes_(std::move(bytes)) { parse(); }

void IniDocument::parse() {
  entries_.clear();
  const std::string_view b = bytes_;
  const std::size_t n = b.size();
  bom_size_ = b.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  const auto line_end = [&](std::size_t p) {
    while (p < n && !is_break(b[p])) ++p;
    return p;
  };
  const auto after_break = [&](std::size_t p) {
    if (p >= n) return n;
    return b[p] == '\r' && p + 1 < n && b[p + 1] == '\n' ? p + 2 : p + 1;
  };
  std::string section_prefix;  // "Name/", or empty before any section and in [General]
  int number = 1;
  for (std::size_t pos = bom_size_; pos < n;) {
    Entry e;
    e.begin = pos;
    e.number = number;
    std::size_t i = pos;
    while (i < n && is_blank(b[i])) ++i;
    const std::size_t first_end = line_end(pos);
    if (i == first_end) {
      e.kind = Kind::blank;
      e.content_end = e.end = first_end;
    } else if (b[i] == ';' || b[i] == '#') {
      e.kind = Kind::comment;
      e.content_end = i;
      e.end = first_end;
    } else {
      bool quoted = false;
      std::size_t equals = npos;
      std::size_t j = i;
      while (j < n) {
        const char c = b[j];
        if (c == '\\') {
          if (++j < n) {
            // A line continued past a break that ends the file joins a line
            // added after it too: after a lone CR, the line feed written
            // before the new line would make it one CR LF break.
            if (is_break(b[j])) {
              j = after_break(j);
              e.joins_next = j == n;
            } else {
              ++j;
            }
          } else {
            e.joins_next = true;
          }
        } else if (c == '"') {
          quoted = !quoted;
          ++j;
        } else if (!quoted && (c == ';' || is_break(c))) {
          break;
        } else if (is_break(c)) {
          j = after_break(j);
        } else {
          if (c == '=' && !quoted && equals == npos) equals = j;
          ++j;
        }
      }
      if (quoted) {
        // A quote open to the end of the file would take every line after
        // it into one value: its first line cannot be read, the rest can.
        e.kind = Kind::unreadable;
        e.content_end = e.end = first_end;
        e.joins_next = false;
      } else {
        e.content_end = j;
        e.end = line_end(j);
        const std::string_view content = b.substr(i, j - i);
        if (content[0] == '[') {
          const std::size_t close = content.find(']');
          e.kind = Kind::section;
          e.closed = close != npos;
          const std::string_view name = trimmed(content.substr(1, (e.closed ? close : content.size()) - 1));
          if (equals_ignoring_case(name, "general")) {
            section_prefix.clear();
          } else {
            section_prefix = equals_ignoring_case(name, "%general") ? std::string(name.substr(1)) : unescaped_key(name);
            section_prefix += '/';
          }
          e.name = section_prefix.empty() ? "" : section_prefix.substr(0, section_prefix.size() - 1);
        } else if (equals != npos) {
          e.kind = Kind::key;
          e.name = section_prefix + unescaped_key(trimmed(b.substr(i, equals - i)));
          e.value_begin = equals + 1;
          while (e.value_begin < j && is_blank(b[e.value_begin])) ++e.value_begin;
          e.value_end = j;
          while (e.value_end > e.value_begin && is_blank(b[e.value_end - 1])) --e.value_end;
        } else {
          e.kind = Kind::unreadable;
        }
      }
    }
    e.next = after_break(e.end);
    // Lines are numbered by their line feeds, as vi, nano, less, grep and
    // sed number them, so that "line N" names the line the user finds there.
    // A lone CR ends a line for the reader, as it does for QSettings, but
    // those show it inside the line, as ^M: counting it would point past the
    // line meant, even past the end of the file.
    number += static_cast<int>(std::count(b.begin() + static_cast<std::ptrdiff_t>(pos),
                                          b.begin() + static_cast<std::ptrdiff_t>(e.next), '\n'));
    pos = e.next;
    entries_.push_back(std::move(e));
  }
}

std::string IniDocument::line_break() const {
  const std::size_t first = bytes_.find_first_of("\r\n");
  return first != std::string::npos && bytes_.compare(first, 2, "\r\n") == 0 ? "\r\n" : "\n";
}

std::optional<std::string> IniDocument::value(std::string_view section, std::string_view key) const {
  const std::string name = std::string(section) + "/" + std::string(key);
  for (auto e = entries_.rbegin(); e != entries_.rend(); ++e) {
    if (e->kind == Kind::key && e->name == name) {
      return decoded_value(std::string_view(bytes_).substr(e->value_begin, e->content_end - e->value_begin));
    }
  }
  return std::nullopt;
}

void IniDocument::set(std::string_view section, std::string_view key, std::string_view text) {
  const std::string name = std::string(section) + "/" + std::string(key);
  const std::string value = encoded_value(text);
  for (auto e = entries_.rbegin(); e != entries_.rend(); ++e) {
    if (e->kind == Kind::key && e->name == name) {
      bytes_.replace(e->value_begin, e->value_end - e->value_begin, value);
      parse();
      return;
    }
  }
  const std::string eol = line_break();
  const std::string line = escaped_key(key) + "=" + value + eol;
  // After the last key of the section's last block, or after its header.
  const Entry* after = nullptr;
  bool in_section = false;
  for (const Entry& e : entries_) {
    if (e.kind == Kind::section) in_section = e.name == section;
    if (in_section && (e.kind == Kind::section || e.kind == Kind::key)) after = &e;
  }
  if (after != nullptr) {
    // A backslash that ends the file would join the new line to that key's
    // value (or header): a blank line ends it there.
    bytes_.insert(after->next, (after->next == after->end ? eol : "") + (after->joins_next ? eol : "") + line);
  } else {
    std::string tail;
    if (!entries_.empty()) {
      if (entries_.back().next == entries_.back().end) tail += eol;
      if (entries_.back().kind != Kind::blank) tail += eol;
    }
    bytes_ += tail + "[" + escaped_key(section) + "]" + eol + line;
  }
  parse();
}

int IniDocument::first_unreadable_line() const {
  for (const Entry& e : entries_) {
    if (e.kind == Kind::unreadable || (e.kind == Kind::section && !e.closed)) return e.number;
  }
  return 0;
}

IniDocument IniDocument::readable_part() const {
  const IniDocument valid(valid_utf8_of(bytes_));
  const std::string_view b = valid.bytes_;
  std::string kept(b.substr(0, valid.bom_size_));
  for (const Entry& e : valid.entries_) {
    if (e.kind == Kind::unreadable) continue;
    if (e.kind == Kind::section && !e.closed) {
      // Read as a section named by the rest of its line, as QSettings reads it.
      const std::size_t open = b.find('[', e.begin);
      kept += std::string(b.substr(e.begin, open - e.begin)) + "[" +
              std::string(trimmed(b.substr(open + 1, e.content_end - open - 1))) + "]" +
              std::string(b.substr(e.content_end, e.next - e.content_end));
      continue;
    }
    kept += b.substr(e.begin, e.next - e.begin);
  }
  return IniDocument(std::move(kept));
}

}  // namespace tarvel
