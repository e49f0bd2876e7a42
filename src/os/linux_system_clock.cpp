#include "os/linux_system_clock.h"

#include <cerrno>
#include <filesystem>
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

Nanoseconds read(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return to_nanoseconds(t);
}

}  // namespace

ClockCalls real_clock_calls() {
  ClockCalls calls;
  calls.now = [] { return read(CLOCK_REALTIME); };
  calls.monotonic_now = [] { return read(CLOCK_MONOTONIC); };
  calls.set = [](Nanoseconds instant) {
    const timespec target = to_timespec(instant);
    return clock_settime(CLOCK_REALTIME, &target) == 0 ? 0 : errno;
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
  if (error == EPERM) {
    // The right to set the clock goes with the program file to everyone who
    // can run it: the advice names the safe way, a group of trusted users.
    throw Failure(
        "Tarvel is not allowed to set the system clock. To let only the members of a group\n"
        "such as tarvel-clock set it with " +
        this_program() +
        ", follow \"Letting Tarvel set the clock\" in Tarvel's README;\n"
        "or run Tarvel as a user who may set the clock.");
  }
  throw Failure("The system refused to set the clock: " + error_text(error) + ".");
}

}  // namespace tarvel
