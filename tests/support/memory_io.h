#pragma once
// A control panel whose port and settings store live in memory, for the byte
// tables of the send paths. These tests link only the core library, so the
// real port and settings file cannot be used here; the end-to-end tests run
// the same handlers over a real pseudo-terminal and a real settings file.
#include <string>
#include <utility>
#include <vector>

#include "composition/wiring.h"
#include "core/control_panel.h"
#include "core/failure.h"
#include "core/io/serial_port.h"
#include "core/io/settings_store.h"
#include "panel/lists.h"
#include "support/recording_doubles.h"

namespace tarvel::testing {

// Keeps every write; can be closed, or made to fail at a chosen write.
class MemoryPort : public SerialPort {
 public:
  bool open_now = true;
  // 1-based number of the write attempt that fails; 0 for none.
  int fail_at_attempt = 0;
  std::vector<ByteString> writes;

  bool is_open() const override { return open_now; }
  void close() override { open_now = false; }
  void set_port_number(int number) override { number_ = number; }
  int port_number() const override { return number_; }
  void open() override { open_now = true; }
  void clear_input() override {}
  std::string input() override { return ""; }
  ArrivalTime arrival_of_last_input() const override {
    return {read_clock(CLOCK_REALTIME), read_clock(CLOCK_MONOTONIC)};
  }
  void output(const ByteString& data) override {
    ++attempts_;
    if (!open_now) throw Failure("the port is not open");
    if (attempts_ == fail_at_attempt) throw Failure("Input/output error");
    writes.push_back(data);
  }
  std::string describe() const override { return "Com3 (/dev/ttyMEM2)"; }
  void reopen_when_available() override {}

  // Everything written, in order, as it reached the line.
  ByteString line() const {
    ByteString all;
    for (const auto& w : writes) all += w;
    return all;
  }

 private:
  int number_ = 3;
  int attempts_ = 0;
};

struct MemoryPanel : PanelOnDoubles<MemoryPort> {
  // The lists filled and every event connected as the window connects it,
  // so that setting a field from a test runs what the window runs.
  MemoryPanel() {
    fill_lists(panel.controls);
    wire_handlers(panel);
  }
};

}  // namespace tarvel::testing
