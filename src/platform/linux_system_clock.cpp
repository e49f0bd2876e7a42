#include "platform/linux_system_clock.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/failure.h"
#include "link/clock_target.h"

namespace tarvel {

namespace {

std::string this_program() {
  std::error_code ec;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("tarvel") : path.string();
}

}  // namespace

ClockCalls real_clock_calls() {
  ClockCalls calls;
  calls.now = [] {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
  };
  calls.set = [](const timespec& target) { return clock_settime(CLOCK_REALTIME, &target) == 0 ? 0 : errno; };
  return calls;
}

LinuxSystemClock::LinuxSystemClock() : LinuxSystemClock(day_month_order_of_user_locale(), real_clock_calls()) {}

LinuxSystemClock::LinuxSystemClock(DayMonthOrder order, ClockCalls calls) : order_(order), calls_(std::move(calls)) {}

void LinuxSystemClock::set_time_of_day(const std::string& time) {
  const TimeOfDay time_of_day = read_time_of_day(time);
  set_to(nearest_instant_with_time_of_day(calls_.now(), time_of_day));
}

void LinuxSystemClock::set_date(const std::string& date) {
  const CalendarDate calendar_date = read_date(date, order_);
  set_to(instant_on_date_keeping_time_of_day(calls_.now(), calendar_date));
}

void LinuxSystemClock::set_date_and_time(const std::string& date, const std::string& time) {
  const CalendarDate calendar_date = read_date(date, order_);
  const TimeOfDay time_of_day = read_time_of_day(time);
  set_to(instant_of_date_and_time(calls_.now(), calendar_date, time_of_day));
}

void LinuxSystemClock::set_to(const timespec& target) {
  const int error = calls_.set(target);
  if (error == 0) return;
  // The texts name no instant: a refusal that repeats at every update reads
  // the same each time, and is told once.
  if (error == EPERM) {
    // The right to set the clock goes with the program file to everyone who
    // can run it: the advice names the safe way, a group of trusted users.
    throw Failure("Tarvel is not allowed to set the system clock. To let only the members of a group\n"
                  "such as tarvel-clock set it with " + this_program() +
                  ", follow \"Letting Tarvel set the clock\" in Tarvel's README;\n"
                  "or run Tarvel as a user who may set the clock.");
  }
  throw Failure(std::string("The system refused to set the clock: ") + std::strerror(error) + ".");
}

}  // namespace tarvel
