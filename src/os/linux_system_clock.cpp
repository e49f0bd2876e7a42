#include "os/linux_system_clock.h"

#include <sys/stat.h>
#include <sys/timex.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/failure.h"
#include "os/error_text.h"

namespace tarvel {
namespace {

std::string this_program() {
  std::error_code ec;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("tarvel") : path.string();
}

// The value of a line of /proc/self/status ("NoNewPrivs:\t1"), or "".
std::string status_line(const std::string& name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(name + ":")) return line.substr(line.find_first_not_of(" \t", name.size() + 1));
  return "";
}

constexpr int kCapSysTime = 25;

Nanoseconds read(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return to_nanoseconds(t);
}

}  // namespace

ClockRight clock_right_of_this_process() {
  ClockRight right;
  const std::string bounding = status_line("CapBnd");
  const bool may_gain = !bounding.empty() && ((std::stoull(bounding, nullptr, 16) >> kCapSysTime) & 1ULL) != 0;
  right.fenced = status_line("NoNewPrivs") == "1" || !may_gain;
  right.service = std::getenv("INVOCATION_ID") != nullptr;
  struct stat file {};
  right.installed = ::stat("/proc/self/exe", &file) != 0 || file.st_uid == 0;
  return right;
}

std::string not_allowed_text(const ClockRight& right, const std::string& program) {
  const std::string refused = "Tarvel is not allowed to set the system clock";
  if (right.fenced && right.service) {
    return refused + ": its service runs without the right to. To give the service that right, see SETTING THE " +
           "CLOCK in man tarvel; where a time service runs, let Tarvel feed it instead (TIME SERVICE in man tarvel).";
  }
  if (right.fenced) {
    // The demonstration and the tests: no advice on the program file would
    // help, and none should be followed there.
    return refused +
           ", and cannot be given the right: it was started with no new privileges or without "
           "CAP_SYS_TIME in its bounding set (as scripts/run.sh's demonstration and the tests start it), "
           "where neither a capability on the program file nor a group of users lets it.";
  }
  if (!right.installed) {
    return refused + ". " + program + " is not an installed program, and must never be given that right: " +
           "install Tarvel (see \"Installing\" in its README), then see SETTING THE CLOCK in man tarvel.";
  }
  // The right to set the clock goes with the program file to everyone who
  // can run it: the advice names the safe way, a group of trusted users.
  return refused + ". To let only the members of a group such as tarvel-clock set it with " + program +
         ", see SETTING THE CLOCK in man tarvel; or run Tarvel as a user who may set the clock.";
}

ClockCalls real_clock_calls() {
  ClockCalls calls;
  calls.now = [] { return read(CLOCK_REALTIME); };
  calls.monotonic_now = [] { return read(CLOCK_MONOTONIC); };
  calls.set = [](Nanoseconds instant) {
    const timespec target = to_timespec(instant);
    return clock_settime(CLOCK_REALTIME, &target) == 0 ? 0 : errno;
  };
  calls.state = [] {
    timex asked{};  // modes 0: nothing is changed
    return adjtimex(&asked);
  };
  return calls;
}

LinuxSystemClock::LinuxSystemClock() : LinuxSystemClock(real_clock_calls()) {}

LinuxSystemClock::LinuxSystemClock(ClockCalls calls) : calls_(std::move(calls)) {}

void LinuxSystemClock::set(Nanoseconds instant) {
  const int error = calls_.set(instant);
  if (error == 0) return;
  // The instant is not named: a refusal that repeats at every update reads
  // the same each time, and is told once.
  if (error == EPERM)
    throw Failure(not_allowed_text(calls_.right ? calls_.right() : clock_right_of_this_process(), this_program()));
  throw Failure("The system refused to set the clock: " + error_text(error) + ".");
}

bool LinuxSystemClock::synchronised_by_time_service() const {
  const int state = calls_.state ? calls_.state() : -1;
  return state >= 0 && state != TIME_ERROR;
}

}  // namespace tarvel
