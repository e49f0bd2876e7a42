#pragma once
// Checks on the raw text of the settings file that QSettings does not make:
// lines it would silently drop on its next write, and bytes that are not
// UTF-8 (it would write them back as replacement characters).
#include <ctime>
#include <string>

namespace tarvel {

// Line number (1-based) of the first line that an INI reader skips as
// unreadable (no "=", or a section header without its "]"), or 0 when every
// line reads. Comments, blank lines and lines continued from the line before
// (a trailing backslash, an open quote) count as readable.
int first_unreadable_ini_line(const std::string& text);

bool is_valid_utf8(const std::string& text);

// "<path>.unreadable-20261216-221530": where a copy of an unreadable
// settings file is kept, named after the local time it was made.
std::string unreadable_copy_name(const std::string& path, std::time_t when);

}  // namespace tarvel
