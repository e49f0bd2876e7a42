// The real settings store opening a settings file that holds any bytes (in a
// temporary folder, never the user's): every setting of the table and every
// port mapping is read, one setting is saved, and the file is opened again.
// The store promises that a save loses no setting it could read, and that
// what it writes reads back as a whole.
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "core/failure.h"
#include "core/settings_table.h"
#include "devices/ini_file_store.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace tarvel;
namespace fs = std::filesystem;

fs::path folder;

constexpr const char* kFolderPrefix = "tarvel-fuzz-settings-";

// The folder for the files, named after this process: on a memory file
// system where there is one, as every save is flushed to disk. A run that
// found something ends without removing its folder; the next run removes
// the folders of processes that are gone.
fs::path make_folder() {
  std::error_code ec;
  const fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                                                            : fs::temp_directory_path();
  for (const auto& entry : fs::directory_iterator(base, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kFolderPrefix, 0) != 0) continue;
    const long pid = std::strtol(name.c_str() + std::strlen(kFolderPrefix), nullptr, 10);
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ec);
  }
  const fs::path made = base / (kFolderPrefix + std::to_string(::getpid()));
  fs::remove_all(made, ec);
  FUZZ_CHECK(fs::create_directory(made, ec));
  return made;
}

void remove_folder() { fs::remove_all(folder); }

std::map<std::string, std::string> read_everything(IniFileStore& store) {
  std::map<std::string, std::string> values;
  for (const SettingRow& row : settings_table()) {
    values[std::string(row.key)] =
        store.get_setting(std::string(row.section), std::string(row.key), std::string(row.default_text));
  }
  for (int port = 1; port <= 24; ++port) values["Com" + std::to_string(port)] = store.device_for_port(port);
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Once for the whole run, as in the program: the store's lock file names
  // the application.
  static QCoreApplication app(*argc, *argv);
  folder = make_folder();
  std::atexit(remove_folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path file = folder / "Tarvel.ini";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FUZZ_CHECK(out.good());
  }

  const std::string saved = "7";
  std::map<std::string, std::string> before;
  {
    IniFileStore store(file.string());
    before = read_everything(store);
    try {
      write_setting(store, Setting::UpdatePeriod, saved);
    } catch (const Failure& failure) {
      std::fprintf(stderr, "save refused: %s\n", failure.description().c_str());
      FUZZ_CHECK(!"a regular file in a writable folder takes a save");
    }
  }

  IniFileStore again(file.string());
  FUZZ_CHECK(!again.startup_notice());
  auto after = read_everything(again);
  FUZZ_CHECK(after[std::string(row_of(Setting::UpdatePeriod).key)] == saved);
  after[std::string(row_of(Setting::UpdatePeriod).key)] = before[std::string(row_of(Setting::UpdatePeriod).key)];
  for (const auto& [key, value] : before) {
    if (after[key] != value) {
      std::fprintf(stderr, "%s read \"%s\" before the save and \"%s\" after it\n", key.c_str(), value.c_str(),
                   after[key].c_str());
    }
  }
  FUZZ_CHECK(after == before);

  for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
  return 0;
}
