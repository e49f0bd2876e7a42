#pragma once
// Checks on the raw text of the settings file: lines that cannot be read,
// and the name of the copy kept of a file that cannot be read as a whole.
#include <ctime>
#include <string>

namespace tarvel {

// Line number (1-based, counting line feeds) of the first line that cannot
// be read (no "=", a section header without its "]", a quote still open at
// the end), or 0 when every line reads. Comments, blank lines, lines
// continued from the line before and a UTF-8 byte-order mark at the start
// count as readable.
int first_unreadable_ini_line(const std::string& text);

// "<path>.unreadable-20261216-221530": where a copy of an unreadable
// settings file is kept, named after the local time it was made.
std::string unreadable_copy_name(const std::string& path, std::time_t when);

}  // namespace tarvel
