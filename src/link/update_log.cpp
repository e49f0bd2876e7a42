/*
 * Decides for each clock set whether it gets a log line of its own or is folded into a summary
 * line, written once kSummaryEvery of monotonic time has passed since that summary began. The
 * state sits in panel.update_memory: set_since_start and failed_before make the next set loud,
 * while quiet_updates, sum_of_steps, largest_step and summary_since gather the quiet ones.
 * note_update_failed only raises the flag that log_clock_set reads and clears.
 */
#include "link/update_log.h"

#include <cstdlib>

#include "core/control_panel.h"
#include "core/instant_text.h"

namespace tarvel {
namespace {

Nanoseconds size_of(Nanoseconds step) { return step < 0 ? -step : step; }

void start_summary(ClockUpdateMemory& memory, Nanoseconds now) {
  memory.summary_since = now;
  memory.quiet_updates = 0;
  memory.largest_step = 0;
  memory.sum_of_steps = 0;
}

}  // namespace

void log_clock_set(ControlPanel& panel, Nanoseconds step, const std::string& line, const std::string& also_say) {
  ClockUpdateMemory& memory = panel.update_memory;
  const Nanoseconds now = panel.io.clock.monotonic_now();
  const bool loud = !memory.set_since_start || memory.failed_before || size_of(step) >= kLoudStep || !also_say.empty();
  memory.set_since_start = true;
  memory.failed_before = false;
  if (loud) {
    panel.io.log.line(also_say.empty() ? line : line + " " + also_say);
    // The quiet updates before it are summed up with those after it.
    if (memory.quiet_updates == 0) start_summary(memory, now);
    return;
  }
  ++memory.quiet_updates;
  memory.sum_of_steps += step;
  // Compared by size but kept with its sign: a step of -300 ms outranks one of +200 ms and is
  // logged as -300 ms.
  if (size_of(step) > size_of(memory.largest_step)) memory.largest_step = step;
  if (now - memory.summary_since < kSummaryEvery) return;
  const Nanoseconds mean = memory.sum_of_steps / static_cast<Nanoseconds>(memory.quiet_updates);
  // The summary's start in wall time: the wall clock's now, less the monotonic time elapsed since
  // it.
  const Nanoseconds realtime_since = panel.io.clock.now() - (now - memory.summary_since);
  panel.io.log.line("set the PC's clock from the master clock " + std::to_string(memory.quiet_updates) +
                    " times since " + local_text(realtime_since) + ": the largest step " +
                    milliseconds_text(memory.largest_step) + ", the mean offset " + milliseconds_text(mean) +
                    " (each update is in the time quality view).");
  start_summary(memory, now);
}

void note_update_failed(ControlPanel& panel) { panel.update_memory.failed_before = true; }

}  // namespace tarvel
