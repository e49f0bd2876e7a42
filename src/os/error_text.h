#pragma once
// A system error as Tarvel's messages show it: the C library's own words,
// lower-cased to sit inside a sentence ("no such file or directory"), the
// same wherever a message names an error number.
#include <string>
#include <system_error>

namespace tarvel {

// The words for an errno value. Safe on any thread.
std::string error_text(int error);
// The same for an error code of the standard library's file functions.
std::string error_text(const std::error_code& error);

}  // namespace tarvel
