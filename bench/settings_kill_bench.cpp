// Settings that survive kill -9. The settings file is written by the
// program's start (the load saves again what it restores) and by a run of
// changes; SIGKILL lands at a random moment of that, 200 times over on one
// file. Three rounds in four a writer (this program again, as a child) runs
// the real load of headless Tarvel and then saves one change after another,
// telling each that has returned; every fourth round the real tarvel starts
// and is killed. After each kill the file must be whole: it reads as a
// whole, each key holds the value it held or the one being written, and
// nothing lies beside it but what the store names: its lock ("<file>.lock",
// and "<file>.lock.rmlock" that guards the removal of a stale one) and the
// new file of a save that was killed before its rename
// ("<file>.saving-XXXXXX"), which the next save removes. Then the next start
// of the real tarvel is timed against a start on a fresh file, and no such
// new file may be left after it.
//
//   settings_kill_bench [--kills N] [--seed S] [--max-delay-ms M] [--starts K]
//
// Com1 is tarvel-clocksim's pseudo-terminal, "Enable Time Update" stays
// unticked, and the writer and tarvel run without the right to set the clock
// (scripts/without_sys_time.sh). A failure is printed, the folder is kept
// with a copy of what that kill left, and the benchmark ends with status 1.
#include <QCoreApplication>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "core/failure.h"
#include "devices/ini_file_store.h"
#include "program/headless_program.h"
#include "program/program_parts.h"
#include "soak_support.h"

using namespace tarvel;
using namespace tarvel::bench;
namespace fs = std::filesystem;

namespace {

constexpr int kAcknowledgements = 3;
constexpr const char* kLoaded = "loaded";

struct Args {
  int kills = 200;
  std::uint64_t seed = 1;
  int max_delay_ms = 300;
  int starts = 5;
};

// The changes of a round: the settings a user changes most, in turn, each
// to a value its control takes back unchanged at the next start.
constexpr Setting kChanged[] = {Setting::UpdatePeriod, Setting::CableFeet, Setting::MilliOffset, Setting::Min0,
                                Setting::Min1,         Setting::Min2,      Setting::Min3,        Setting::Sec0,
                                Setting::Sec1,         Setting::Sec2,      Setting::Sec3};

struct Change {
  Setting setting;
  std::string value;
};

std::uint64_t mixed(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// Change number k (from 1) of the round with this seed.
Change change_number(std::uint64_t seed, long k) {
  const Setting setting = kChanged[static_cast<std::size_t>(k) % std::size(kChanged)];
  const std::uint64_t r = mixed(seed * 1000003ULL + static_cast<std::uint64_t>(k));
  std::uint64_t value = r % 60;  // a relay minute or second
  if (setting == Setting::UpdatePeriod) value = 1 + r % 60;
  if (setting == Setting::CableFeet) value = r % 301;
  if (setting == Setting::MilliOffset) value = r % 401;
  return {setting, std::to_string(value)};
}

void acknowledge(const std::string& text) {
  const std::string line = text + "\n";
  if (::write(kAcknowledgements, line.data(), line.size()) < 0) std::_Exit(4);
}

// The writer: the load of headless Tarvel on the file, then change after
// change, each told on descriptor 3 once its save has returned.
int run_writer(const std::string& file, std::uint64_t seed) {
  QtCommandLine qt;
  QCoreApplication app(qt.argc, qt.argv);
  ProgramOptions options;
  options.headless = true;
  options.settings_path = file;
  HeadlessProgram program(options);
  program.start();
  acknowledge(kLoaded);
  SettingsStore& store = program.parts().settings_file;
  for (long k = 1;; ++k) {
    const Change change = change_number(seed, k);
    try {
      write_setting(store, change.setting, change.value);
    } catch (const Failure& failure) {
      std::fprintf(stderr, "the writer's save failed: %s\n", failure.description().c_str());
      return 3;
    }
    acknowledge(std::to_string(k));
  }
}

// What each setting holds: its text, or nothing when absent.
using Values = std::map<Setting, std::optional<std::string>>;

struct FileState {
  std::string unreadable;  // why it did not read as a whole, if so
  Values values;
};

// Reads the file with the store, on a copy: a store that finds a damaged
// file keeps a copy of it aside, which must not land beside the real one.
FileState read_settings(const std::string& file, const std::string& scratch) {
  FileState state;
  std::error_code ec;
  fs::remove_all(scratch, ec);
  fs::create_directories(scratch);
  if (!fs::exists(file, ec)) {
    state.unreadable = "the file is gone";
    return state;
  }
  const std::string copy = scratch + "/Tarvel.ini";
  fs::copy_file(file, copy, ec);
  IniFileStore store(copy);
  if (store.startup_notice()) state.unreadable = *store.startup_notice();
  const std::string absent(1, '\x01');
  for (const SettingRow& row : settings_table()) {
    const std::string text = store.get_setting(std::string(row.section), std::string(row.key), absent);
    state.values[row.setting] = text == absent ? std::nullopt : std::optional<std::string>(text);
  }
  return state;
}

// What each key may hold after the kill: what it held, or what the load
// writes where it held nothing (its default); once the changes have begun,
// the last change to it that had returned, and the change in flight.
std::map<Setting, std::set<std::optional<std::string>>> allowed_values(const Values& before, bool changing,
                                                                       long acknowledged, std::uint64_t seed) {
  std::map<Setting, std::set<std::optional<std::string>>> allowed;
  for (const SettingRow& row : settings_table()) {
    const auto& held = before.at(row.setting);
    if (held) allowed[row.setting] = {held};
    else allowed[row.setting] = {std::nullopt, std::string(row.default_text)};
  }
  if (!changing) return allowed;
  for (long k = 1; k <= acknowledged; ++k) {
    const Change change = change_number(seed, k);
    allowed[change.setting] = {change.value};
  }
  const Change in_flight = change_number(seed, acknowledged + 1);
  allowed[in_flight.setting].insert(in_flight.value);
  return allowed;
}

std::string shown(const std::optional<std::string>& value) { return value ? "\"" + *value + "\"" : "(absent)"; }

// Files beside the settings file other than its locks.
std::set<std::string> leftovers(const std::string& file) {
  const fs::path path(file);
  const std::string own = path.filename().string();
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator(path.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name != own && name != own + ".lock" && name != own + ".lock.rmlock") found.insert(name);
  }
  return found;
}

// The new file of a save killed before its rename.
bool killed_save(const std::string& file, const std::string& name) {
  return name.rfind(fs::path(file).filename().string() + ".saving-", 0) == 0;
}

void copy_folder(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::remove_all(to, ec);
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
}

struct Tally {
  int writer_kills = 0, tarvel_kills = 0, during_load = 0, during_changes = 0;
  long changes_acknowledged = 0;
  int unreadable = 0, wrong_values = 0, foreign_files = 0, kept_new_files = 0, ended_early = 0, failed_rounds = 0;
  int kills_leaving_new_file = 0;
  std::size_t most_new_files = 0;
};

struct Soak {
  Soak(const Args& a, TempDir& f) : args(a), folder(f) {}

  const Args& args;
  TempDir& folder;
  std::string settings = folder.file("config/Tarvel/Tarvel.ini");
  std::string scratch = folder.file("scratch");
  std::string log = folder.file("children.log");
  std::mt19937_64 random{args.seed};
  Tally tally;

  // One round: start, kill at a random moment, check what is left.
  void round(int number) {
    const bool real_tarvel = number % 4 == 3;
    const FileState before = read_settings(settings, scratch);
    const std::set<std::string> left_before = leftovers(settings);
    const std::uint64_t round_seed = random();
    const auto delay = std::chrono::microseconds(random() % (static_cast<std::uint64_t>(args.max_delay_ms) * 1000 + 1));

    int acknowledgements[2];
    if (::pipe2(acknowledgements, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    const int quiet = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const pid_t pid = real_tarvel
                          ? spawn(testing::headless_tarvel_command(settings),
                                  testing::tarvel_environment(folder.path()), quiet, quiet)
                          : spawn({tarvel::testing::without_sys_time_script(), self, "--writer", settings,
                                   std::to_string(round_seed)},
                                  testing::tarvel_environment(folder.path()), quiet, quiet, acknowledgements[1]);
    ::close(quiet);
    ::close(acknowledgements[1]);
    std::this_thread::sleep_for(delay);
    const int status = end_child(pid, SIGKILL);

    std::string told;
    char buffer[4096];
    for (ssize_t n; (n = ::read(acknowledgements[0], buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      told.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(acknowledgements[0]);
    bool loaded = false;
    long acknowledged = 0;
    std::istringstream lines(told);
    for (std::string line; std::getline(lines, line);) {
      if (line == kLoaded) loaded = true;
      else acknowledged = std::stol(line);
    }

    std::vector<std::string> failures;
    if (real_tarvel) {
      ++tally.tarvel_kills;
    } else {
      ++tally.writer_kills;
      ++(loaded ? tally.during_changes : tally.during_load);
      tally.changes_acknowledged += acknowledged;
      if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) {
        ++tally.ended_early;
        failures.push_back("the writer ended before the kill (status " + std::to_string(status) + ")");
      }
    }

    const FileState after = read_settings(settings, scratch);
    if (!after.unreadable.empty()) {
      ++tally.unreadable;
      failures.push_back("the file did not read as a whole: " + after.unreadable);
    } else {
      const auto allowed = allowed_values(before.values, !real_tarvel && loaded, acknowledged, round_seed);
      for (const auto& [setting, value] : after.values) {
        if (allowed.at(setting).count(value) != 0) continue;
        ++tally.wrong_values;
        std::string may;
        for (const auto& a : allowed.at(setting)) may += " " + shown(a);
        failures.push_back(std::string(row_of(setting).key) + " holds " + shown(value) + ", not one of" + may);
      }
    }
    const std::set<std::string> left = leftovers(settings);
    std::size_t new_files = 0;
    for (const std::string& name : left) {
      const bool earlier = left_before.count(name) != 0;
      if (!killed_save(settings, name)) {
        if (earlier) continue;
        ++tally.foreign_files;
        failures.push_back("this kill left " + name + " beside the settings file");
        continue;
      }
      ++new_files;
      if (!earlier) ++tally.kills_leaving_new_file;
      // The load saves, and a save removes what killed saves left.
      if (earlier && !real_tarvel && loaded) {
        ++tally.kept_new_files;
        failures.push_back("the load's saves kept " + name + ", which an earlier killed save left");
      }
    }
    tally.most_new_files = std::max(tally.most_new_files, new_files);

    if (failures.empty()) return;
    ++tally.failed_rounds;
    const std::string kept = folder.file("kept/kill-" + std::to_string(number + 1));
    copy_folder(fs::path(settings).parent_path().string(), kept);
    folder.keep();
    std::printf("FAILURE at kill %d (%s, %.1f ms after its start, %s%ld changes returned):\n", number + 1,
                real_tarvel ? "the real tarvel" : "the writer", static_cast<double>(delay.count()) / 1000.0,
                real_tarvel ? "" : (loaded ? "loaded, " : "in the load, "), acknowledged);
    for (const auto& f : failures) std::printf("  %s\n", f.c_str());
    std::printf("  what the kill left is kept in %s\n", kept.c_str());
  }
};

// Median milliseconds from the start of headless tarvel to the line that
// holds `opened`, and to the first "receives the time"; `prepare` sets up
// the settings before each start.
template <typename Prepare>
bool time_starts(int starts, const std::string& settings, const std::string& folder, Prepare prepare,
                 std::vector<double>& to_open, std::vector<double>& to_time) {
  for (int k = 0; k < starts; ++k) {
    prepare();
    const auto start = Steady::now();
    HeadlessTarvel tarvel(settings, folder);
    const int opened = tarvel.errors().wait_for("opened Com1", 0, 20);
    const auto opened_at = Steady::now();
    const int receives = tarvel.errors().wait_for("receives the time", 0, 20);
    const auto receives_at = Steady::now();
    tarvel.stop();
    if (opened < 0 || receives < 0) {
      std::printf("FAILURE: headless tarvel did not open Com1 and receive the time; it said:\n%s",
                  tarvel.errors().bytes().c_str());
      return false;
    }
    to_open.push_back(1e3 * seconds_between(start, opened_at));
    to_time.push_back(1e3 * seconds_between(start, receives_at));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--writer") return run_writer(argv[2], std::stoull(argv[3]));
  Args args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--kills" && has_value) args.kills = std::atoi(argv[++i]);
    else if (a == "--seed" && has_value) args.seed = std::stoull(argv[++i]);
    else if (a == "--max-delay-ms" && has_value) args.max_delay_ms = std::atoi(argv[++i]);
    else if (a == "--starts" && has_value) args.starts = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "usage: settings_kill_bench [--kills N] [--seed S] [--max-delay-ms M] [--starts K]\n");
      return 2;
    }
  }
  if (args.kills < 1 || args.max_delay_ms < 0 || args.starts < 1) return 2;

  TempDir folder;
  LinkedClocksim clocksim(folder.file("com1"));
  if (!clocksim.plug_in()) {
    std::fprintf(stderr, "tarvel-clocksim made no pseudo-terminal\n");
    return 1;
  }
  Soak soak(args, folder);
  const std::string settings_folder = fs::path(soak.settings).parent_path().string();
  const auto fresh = [&] {
    std::error_code ec;
    fs::remove_all(settings_folder, ec);
    write_com1_settings(soak.settings, clocksim.link());
  };

  std::printf(
      "settings_kill_bench: SIGKILL at random moments of the settings writes (a start's and a run of "
      "changes), then the next start\n");
  std::printf("seed: %llu\n", static_cast<unsigned long long>(args.seed));
  std::vector<double> fresh_open, fresh_time;
  if (!time_starts(args.starts, soak.settings, folder.path(), fresh, fresh_open, fresh_time)) return 1;

  fresh();
  const auto soak_start = Steady::now();
  for (int k = 0; k < args.kills; ++k) soak.round(k);
  const double soak_seconds = seconds_between(soak_start, Steady::now());

  // Every timed start begins from what the kills left.
  const std::string left = folder.file("left-by-the-kills");
  copy_folder(settings_folder, left);
  const auto as_left = [&] { copy_folder(left, settings_folder); };
  std::vector<double> after_open, after_time;
  const bool started = time_starts(args.starts, soak.settings, folder.path(), as_left, after_open, after_time);
  std::size_t new_files_after_start = 0;
  for (const std::string& name : leftovers(soak.settings)) new_files_after_start += killed_save(soak.settings, name);

  const Tally& t = soak.tally;
  std::printf(
      "kills: %d in %.0f s, each 0 to %d ms after the start: %d of the writer (the load of headless "
      "Tarvel, then changes), %d of the real tarvel starting\n",
      args.kills, soak_seconds, args.max_delay_ms, t.writer_kills, t.tarvel_kills);
  std::printf("writer kills during the load's writes: %d; during the run of changes: %d\n", t.during_load,
              t.during_changes);
  std::printf("changes returned before the kills: %ld (%.1f a kill in the run of changes)\n", t.changes_acknowledged,
              t.during_changes > 0 ? static_cast<double>(t.changes_acknowledged) / t.during_changes : 0.0);
  std::printf("files that did not read as a whole: %d\n", t.unreadable);
  std::printf("keys that held neither their old nor their new value: %d\n", t.wrong_values);
  std::printf("kills that left a killed save's new file beside the settings file: %d (at most %zu at once)\n",
              t.kills_leaving_new_file, t.most_new_files);
  std::printf("such new files that a later load's saves kept: %d\n", t.kept_new_files);
  std::printf("other files left beside the settings file: %d\n", t.foreign_files);
  std::printf("writers that ended before the kill: %d\n", t.ended_early);
  std::printf("kills that failed a check: %d\n", t.failed_rounds);
  std::printf("killed saves' new files left after the next start: %zu\n", new_files_after_start);
  std::printf("start of headless tarvel to \"opened Com1\", fresh file: median %.1f ms, max %.1f ms (%d starts)\n",
              median_of(fresh_open), max_of(fresh_open), args.starts);
  if (started) {
    std::printf("start of headless tarvel to \"opened Com1\", after the kills: median %.1f ms, max %.1f ms\n",
                median_of(after_open), max_of(after_open));
    std::printf(
        "start to \"receives the time\" (the next whole second's frame), fresh: median %.1f ms; after the "
        "kills: median %.1f ms\n",
        median_of(fresh_time), median_of(after_time));
  }
  if (t.failed_rounds > 0 || !started || new_files_after_start > 0) {
    folder.keep();
    std::printf("kept for inspection: %s\n", folder.path().c_str());
    return 1;
  }
  return 0;
}
