/*
 * Runs the checks on the raw settings text: the unreadable-line test parses a copy of the text as
 * an IniDocument.
 */
#include "settings/ini_file_check.h"

#include "settings/ini_document.h"

namespace tarvel {

int first_unreadable_ini_line(const std::string& text) { return IniDocument(text).first_unreadable_line(); }

std::string unreadable_copy_name(const std::string& path, std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  // The stamp takes 15 characters plus its terminator, well within the 32 bytes.
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return path + ".unreadable-" + stamp;
}

}  // namespace tarvel
