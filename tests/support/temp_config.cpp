#include "support/temp_config.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarvel::testing {

TempConfig::TempConfig() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarvel-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
}

TempConfig::~TempConfig() {
  std::error_code ignored;
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(dir_, ignored);
}

std::string TempConfig::settings_path() const { return dir_ + "/Tarvel/Tarvel.ini"; }

void TempConfig::write_file(const std::string& contents) const {
  std::filesystem::create_directories(dir_ + "/Tarvel");
  std::ofstream(settings_path(), std::ios::binary) << contents;
}

std::string TempConfig::read_file() const {
  std::ifstream in(settings_path(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace tarvel::testing
