/*
 * Finds chronyd and chronyc and runs a private chronyd as a child of the test process. The
 * constructor writes chrony.conf into its own temporary folder, forks chronyd with its output
 * going to a log there, and polls until chronyc answers on the command socket. The queries run
 * chronyc in CSV mode through output_of and read its rows by position. stop sends SIGTERM, then
 * SIGKILL after five seconds, and clears pid_ so that a later call does nothing.
 */
#include "support/private_chronyd.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/child_process.h"

namespace tarvel::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Counts from just before the fork until chronyd lists its reference clocks; the error message
// names the same 20 s.
constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr auto kStopLimit = std::chrono::seconds(5);
constexpr milliseconds kLookAgain{10};

bool is_executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// PATH entries come first, then also_in, so a tool on PATH wins; empty entries, such as one
// between two colons, are skipped rather than read as the current folder.
std::string find_program(const std::string& name, const std::vector<std::string>& also_in) {
  std::vector<std::string> folders;
  if (const char* path = std::getenv("PATH")) {
    std::stringstream entries(path);
    for (std::string folder; std::getline(entries, folder, ':');) folders.push_back(folder);
  }
  folders.insert(folders.end(), also_in.begin(), also_in.end());
  for (const std::string& folder : folders) {
    if (!folder.empty() && is_executable(folder + "/" + name)) return folder + "/" + name;
  }
  return {};
}

bool in_ci() {
  const char* ci = std::getenv("CI");
  // Only the exact value true counts; CI=1 or CI=TRUE does not.
  return ci != nullptr && std::string(ci) == "true";
}

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  for (std::string field; std::getline(stream, field, separator);) fields.push_back(field);
  return fields;
}

std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::stringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) rows.push_back(split(line, ','));
  }
  return rows;
}

std::string user_name() {
  const passwd* account = ::getpwuid(::geteuid());
  if (account == nullptr) throw std::runtime_error("this process's user has no name, which chronyd -u needs");
  return account->pw_name;
}

// Runs argv[0] (found on PATH when it has no slash) and returns what it
// printed; its errors go nowhere.
std::string output_of(const std::vector<std::string>& argv) {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  // The child's stdout goes into the pipe and its stderr to /dev/null before run_program starts
  // argv.
  if (child == 0) {
    ::dup2(pipe_ends[1], STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    run_program(argv);
  }
  ::close(pipe_ends[1]);
  return read_until_exit(child, pipe_ends[0]).output;
}

}  // namespace

std::optional<ChronyTools> find_chrony_tools(std::string& why_not) {
  // An empty TARVEL_CHRONYD_DIR counts as unset; a non-empty one is final: it yields both tools or
  // throws, with no fallback to PATH.
  if (const char* dir = std::getenv("TARVEL_CHRONYD_DIR"); dir != nullptr && *dir != '\0') {
    ChronyTools tools{std::string(dir) + "/usr/sbin/chronyd", std::string(dir) + "/usr/bin/chronyc"};
    if (is_executable(tools.chronyd) && is_executable(tools.chronyc)) return tools;
    throw std::runtime_error("TARVEL_CHRONYD_DIR=" + std::string(dir) +
                             " holds no usr/sbin/chronyd and usr/bin/chronyc; point it at the folder where the "
                             "chrony package was unpacked (dpkg -x chrony_*.deb <folder>).");
  }
  ChronyTools tools{find_program("chronyd", {"/usr/sbin", "/sbin"}), find_program("chronyc", {"/usr/bin", "/bin"})};
  if (!tools.chronyd.empty() && !tools.chronyc.empty()) return tools;

  why_not =
      "chronyd and chronyc were not found (TARVEL_CHRONYD_DIR, PATH, /usr/sbin). Installing the chrony package "
      "would start a daemon that steers this machine's clock, so unpack it instead: mkdir -p /tmp/chrony-pkg && "
      "cd /tmp/chrony-pkg && apt-get download chrony && dpkg -x chrony_*.deb root; then run the tests with "
      "TARVEL_CHRONYD_DIR=/tmp/chrony-pkg/root.";
  // Outside CI a missing chrony lets the caller skip the test with why_not; in CI it is an error.
  if (in_ci()) throw std::runtime_error(why_not + " In CI, scripts/install-deps.sh installs chrony: it did not.");
  return std::nullopt;
}

namespace {
// Turns the short constructor's polling into a full setup whose other fields keep their defaults:
// both reference clocks, noselect, no NTP port.
ChronydSetup watching(RefclockPolling polling) {
  ChronydSetup setup;
  setup.polling = polling;
  return setup;
}
}  // namespace

PrivateChronyd::PrivateChronyd(const ChronyTools& tools, RefclockPolling polling)
    : PrivateChronyd(tools, watching(polling)) {}

PrivateChronyd::PrivateChronyd(const ChronyTools& tools, const ChronydSetup& setup) : tools_(tools) {
  const std::string conf = dir_.file("chrony.conf");
  // dpoll -3: the segment is read 8 times a second. The clock's samples are
  // refused when older than 2^(poll+1) s.
  const RefclockPolling& polling = setup.polling;
  // The shared tail of both refclock lines: with the defaults " noselect poll 0 filter 4", with
  // kOneSampleASecond " noselect poll 3 filter 4".
  const std::string pace = std::string(setup.selectable ? "" : " noselect") + " poll " + std::to_string(polling.poll) +
                           " filter " + std::to_string(polling.filter) +
                           (setup.refclock_options.empty() ? "" : " " + setup.refclock_options);
  std::ofstream file(conf);
  file << "# A private chronyd for Tarvel's tests; nothing here is the system's.\n";
  if (setup.refclocks) {
    file << "refclock SOCK " << sock_path() << " refid " << kSockRefid << pace << "\n"
         << "refclock SHM " << shm_unit() << " refid " << kShmRefid << pace << " dpoll -3\n";
  }
  // With cmdport 0, chronyc can reach chronyd only through this Unix socket in the test's folder,
  // whose appearance the start loop waits for.
  file << "bindcmdaddress " << dir_.file("chronyd.sock") << "\n"
       << "cmdport 0\n"
       << "pidfile " << dir_.file("chronyd.pid") << "\n";
  if (setup.ntp_port != 0) {
    // Served on loopback alone, to loopback alone.
    file << "port " << setup.ntp_port << "\nbindaddress 127.0.0.1\nallow 127.0.0.1\n";
  } else {
    file << "port 0\n";
  }
  file << setup.more;
  file.close();

  std::vector<std::string> argv;
  // Both command lines keep -x, so chronyd never adjusts the system clock, and -d, so it stays in
  // the foreground as the forked child whose pid is waited on.
  if (::geteuid() == 0) {
    // Root could set the clock: chronyd gets no CAP_SYS_TIME, and stays root
    // (the package's _chrony user need not exist).
    argv = {"setpriv", "--inh-caps", "-sys_time", "--bounding-set", "-sys_time", "--", tools_.chronyd,
            "-x",      "-d",         "-u",        "root",           "-f",        conf};
  } else {
    // -U: chronyd would otherwise insist on root; -u: it must not try to
    // switch to another user.
    argv = {tools_.chronyd, "-x", "-d", "-U", "-u", user_name(), "-f", conf};
  }

  const auto started = Clock::now();
  // Taken before the fork so that the child can tell whether the parent died before
  // PR_SET_PDEATHSIG took effect.
  const pid_t parent = ::getpid();
  const std::string log_path = dir_.file("chronyd.log");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The kernel stops chronyd when the test process dies without cleaning up.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A parent that exited between the fork and prctl would never trigger the death signal, so the
    // child leaves at once.
    if (::getppid() != parent) ::_exit(1);
    const int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::dup2(log, STDOUT_FILENO);
    ::dup2(log, STDERR_FILENO);
    run_program(argv);
  }

  // Ready when chronyc is answered and lists both reference clocks.
  while (true) {
    int status = 0;
    // An exited child means chronyd gave up; waitpid has already reaped it, so pid_ is cleared
    // before the throw carries its log.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("the private chronyd stopped at once:\n" + log());
    }
    // With refclocks, ready means both TSOK and TSHM are listed; without them, ready means any
    // source is listed, such as a server added through more.
    if (std::filesystem::exists(dir_.file("chronyd.sock")) &&
        (setup.refclocks ? source(kSockRefid) && source(kShmRefid) : !sources().empty()))
      break;
    if (Clock::now() - started > kStartLimit) {
      // stop() ends and reaps chronyd before the throw, since the destructor does not run for an
      // object whose constructor threw.
      stop();
      throw std::runtime_error("the private chronyd did not answer within 20 s:\n" + log());
    }
    std::this_thread::sleep_for(kLookAgain);
  }
  start_time_ = std::chrono::duration_cast<milliseconds>(Clock::now() - started);
}

PrivateChronyd::~PrivateChronyd() { stop(); }

std::chrono::milliseconds PrivateChronyd::stop() {
  if (pid_ < 0) return milliseconds{0};
  const auto stopping = Clock::now();
  ::kill(pid_, SIGTERM);
  int status = 0;
  // Polls instead of blocking, so that a chronyd ignoring SIGTERM is killed after kStopLimit; the
  // blocking waitpid then reaps it.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() - stopping > kStopLimit) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(kLookAgain);
  }
  pid_ = -1;
  return std::chrono::duration_cast<milliseconds>(Clock::now() - stopping);
}

std::string PrivateChronyd::log() const {
  std::ifstream in(dir_.file("chronyd.log"));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string PrivateChronyd::chronyc(const std::string& command) const {
  // -h points chronyc at the private command socket rather than the system's, -n keeps addresses
  // numeric, and -c asks for the comma-separated output that csv_rows splits.
  return output_of({tools_.chronyc, "-h", dir_.file("chronyd.sock"), "-n", "-c", command});
}

std::vector<ChronySource> PrivateChronyd::sources() const {
  // Mode, state, name, stratum, poll, reach (octal), last received (all ones
  // when never), adjusted offset, measured offset, error.
  constexpr std::size_t kFields = 10;
  constexpr char kNeverReceived[] = "4294967295";
  std::vector<ChronySource> result;
  for (const auto& row : csv_rows(chronyc("sources"))) {
    if (row.size() < kFields) continue;
    ChronySource s;
    s.state = row[1].empty() ? '?' : row[1][0];
    s.refid = row[2];
    // atoi, strtol and strtod give 0 for a field that is not a number, so a malformed row yields
    // zeros rather than an error.
    s.stratum = std::atoi(row[3].c_str());
    // Base 8: a register shown as 377 reads as 255, all of the last eight polls answered.
    s.reach = static_cast<int>(std::strtol(row[5].c_str(), nullptr, 8));
    s.has_sample = row[6] != kNeverReceived;
    s.adjusted_offset = std::strtod(row[7].c_str(), nullptr);
    s.measured_offset = std::strtod(row[8].c_str(), nullptr);
    s.error = std::strtod(row[9].c_str(), nullptr);
    result.push_back(s);
  }
  return result;
}

std::optional<ChronySource> PrivateChronyd::source(const std::string& refid) const {
  for (const ChronySource& s : sources()) {
    if (s.refid == refid) return s;
  }
  return std::nullopt;
}

PrivateChronyd::Tracking PrivateChronyd::tracking() const {
  // Reference id (hex), its name or address, stratum, reference time, the
  // system time's correction (positive: the system clock is slow), ...
  Tracking tracking;
  const auto rows = csv_rows(chronyc("tracking"));
  // With no output or a short first row, an empty Tracking with zero stratum and offset comes
  // back.
  if (rows.empty() || rows[0].size() < 5) return tracking;
  tracking.reference = rows[0][1];
  tracking.stratum = std::atoi(rows[0][2].c_str());
  // The fifth field, the system time's correction: 0.002 means the system clock is 2 ms behind
  // chronyd's estimate.
  tracking.system_clock_slow = std::strtod(rows[0][4].c_str(), nullptr);
  return tracking;
}

std::vector<ChronySourceStats> PrivateChronyd::sourcestats() const {
  // Name, samples, runs, span, frequency, skew, offset, standard deviation.
  constexpr std::size_t kFields = 8;
  std::vector<ChronySourceStats> result;
  for (const auto& row : csv_rows(chronyc("sourcestats"))) {
    if (row.size() < kFields) continue;
    ChronySourceStats s;
    s.refid = row[0];
    s.samples = std::atoi(row[1].c_str());
    s.offset = std::strtod(row[6].c_str(), nullptr);
    s.std_dev = std::strtod(row[7].c_str(), nullptr);
    result.push_back(s);
  }
  return result;
}

}  // namespace tarvel::testing
