// Stands in for tarvel when tests/scripts/check_demo.sh runs scripts/run.sh:
// prints what the started program may do (its NoNewPrivs and capability
// lines) and the settings file it was given, each line after "probe ", then
// ends, which ends the demonstration. It never sets the clock.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

void print(const std::string& what, const std::string& path) {
  std::ifstream file(path);
  if (!file) {
    std::cout << "probe " << what << " cannot read " << path << '\n';
    return;
  }
  std::string line;
  while (std::getline(file, line)) std::cout << "probe " << what << ' ' << line << '\n';
}

}  // namespace

int main() {
  print("status", "/proc/self/status");
  if (const char* config = std::getenv("XDG_CONFIG_HOME"))
    print("settings", std::string(config) + "/Tarvel/Tarvel.ini");
  return 0;
}
