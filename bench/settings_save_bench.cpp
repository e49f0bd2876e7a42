// How long one save of a setting takes, from the call to the value being on
// disk (the new file flushed and renamed into place, the folder
// flushed). The handlers wait for it on the event thread. Prints
// milliseconds per save, median and 99th percentile; pass a folder to
// measure on another disk (default: a new folder under /tmp).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "devices/ini_file_store.h"
#include "support/temp_dir.h"

int main(int argc, char** argv) {
  const tarvel::testing::TempDir temporary;
  const std::string folder = argc > 1 ? argv[1] : temporary.path();
  const std::string path = folder + "/Tarvel/Tarvel.ini";
  constexpr int kSaves = 300;
  std::vector<double> millis;
  {
    tarvel::IniFileStore store(path);
    for (int k = 0; k < kSaves; ++k) {
      const auto start = std::chrono::steady_clock::now();
      tarvel::write_setting(store, tarvel::Setting::UpdatePeriod, std::to_string(k));
      millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  }
  std::sort(millis.begin(), millis.end());
  std::printf("save_setting on %s: median %.2f ms, p99 %.2f ms over %d saves\n", folder.c_str(), millis[kSaves / 2],
              millis[kSaves * 99 / 100], kSaves);
}
