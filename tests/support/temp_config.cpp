/*
 * Keeps the settings file at Tarvel/Tarvel.ini inside the test's own TempDir, written byte for
 * byte and read back whole.
 */
#include "support/temp_config.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarvel::testing {

std::string TempConfig::settings_path() const { return dir_.file("Tarvel/Tarvel.ini"); }

void TempConfig::write_file(const std::string& contents) const {
  // The Tarvel folder is made first, since the stream does not create it.
  std::filesystem::create_directories(dir_.file("Tarvel"));
  std::ofstream(settings_path(), std::ios::binary) << contents;
}

std::string TempConfig::read_file() const {
  std::ifstream in(settings_path(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace tarvel::testing
