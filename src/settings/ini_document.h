#pragma once
// The settings file in the INI form that QSettings reads and writes, kept as
// the bytes it holds. A value is read the way QSettings reads it (quotes,
// backslash escapes, "a, b" lists, "@@"), and storing a value rewrites the
// value of that one key and nothing else: comments, blank lines, the order of
// the lines, a byte-order mark, the line ends and every other section stay
// byte for byte as the user left them.
//
// Lines: "[Name]" opens a section; "key=value" sets a key; a line whose first
// character is ";" or "#" is a comment, and so is the rest of a line after a
// ";" outside quotes. A value goes on over the next line while a double quote
// is open or the line ends in a backslash. Anything else cannot be read: a
// line without "=", a quote still open at the end of the file.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

class IniDocument {
 public:
  IniDocument() = default;
  explicit IniDocument(std::string bytes);

  const std::string& bytes() const { return bytes_; }

  // The text of the key in the section as UTF-8, or nothing when the file
  // does not set it. A list reads as its items joined by ",".
  std::optional<std::string> value(std::string_view section, std::string_view key) const;

  // Stores the UTF-8 text under the key, written as QSettings writes it: the
  // last line that sets the key gets the new value (a comment after it
  // stays); a new key goes after the last key of the section, a new section
  // at the end of the file.
  void set(std::string_view section, std::string_view key, std::string_view text);

  // The 1-based number of the first line that cannot be read (a section
  // header without its "]" counts), or 0 when every line reads. Lines are
  // counted by their line feeds, as vi, less or grep count them: a lone CR
  // ends a line for the reader but not for the count.
  int first_unreadable_line() const;

  // The file as far as it can be read: lines that cannot be read left out,
  // a section header given its missing "]", bytes that are not UTF-8
  // replaced by U+FFFD. Every other byte is kept.
  IniDocument readable_part() const;

 private:
  enum class Kind { blank, comment, section, key, unreadable };
  struct Entry {
    Kind kind = Kind::blank;
    int number = 0;               // the line it starts on, from 1, counting line feeds
    std::size_t begin = 0;        // its first byte
    std::size_t content_end = 0;  // where a ";" comment or the line end begins
    std::size_t end = 0;          // the end of its last line, before the line break
    std::size_t next = 0;         // the first byte after that line break
    bool closed = true;           // a section header: it has its "]"
    bool joins_next = false;      // a backslash (and a break) ends the file: it joins a line added after it
    std::string name;             // a section: its name; a key: "section/key"
    std::size_t value_begin = 0;  // a key: its value, blanks around it left out
    std::size_t value_end = 0;
  };

  void parse();
  std::string line_break() const;

  std::string bytes_;
  std::size_t bom_size_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace tarvel
