#pragma once
// Locales the system may not have generated, built with localedef (Debian
// package "locales") in a temporary folder named by LOCPATH: one whose
// decimal separator is a comma, as on most of Europe, put in force for
// LC_NUMERIC, so that the number readings can be shown to read the same
// there; others for the date conventions.
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarvel::testing {

// Makes the locale `name` ("de_DE.UTF-8") loadable: the system's own, or
// built with localedef in a temporary folder that LOCPATH then names.
// Returns the empty text, or what is missing to have it.
inline std::string make_locale_loadable(const std::string& name) {
  if (std::setlocale(LC_CTYPE, nullptr) != nullptr) {
    const std::string current = std::setlocale(LC_CTYPE, nullptr);
    const bool there = std::setlocale(LC_CTYPE, name.c_str()) != nullptr;
    std::setlocale(LC_CTYPE, current.c_str());
    if (there) return "";
  }
  const std::string language = name.substr(0, name.find('.'));
  if (!std::filesystem::exists("/usr/share/i18n/locales/" + language))
    return "the locale " + name +
           " is not there and cannot be built: install the Debian package locales "
           "(scripts/install-deps.sh does)";
  const std::string folder = (std::filesystem::temp_directory_path() / "tarvel-locales").string();
  std::filesystem::create_directories(folder);
  const std::string command = "localedef -i " + language + " -f UTF-8 " + folder + "/" + name + " 2>/dev/null";
  if (std::system(command.c_str()) != 0 && !std::filesystem::exists(folder + "/" + name))
    return "localedef could not build " + name;
  setenv("LOCPATH", folder.c_str(), 1);
  return "";
}

// Puts `name` ("de_DE.UTF-8") in force for LC_NUMERIC; returns the empty text,
// or what is missing to have it.
inline std::string use_numeric_locale(const std::string& name) {
  if (std::setlocale(LC_NUMERIC, name.c_str()) != nullptr) return "";
  if (const std::string missing = make_locale_loadable(name); !missing.empty()) return missing;
  if (std::setlocale(LC_NUMERIC, name.c_str()) == nullptr) return "the built locale " + name + " does not load";
  return "";
}

}  // namespace tarvel::testing
