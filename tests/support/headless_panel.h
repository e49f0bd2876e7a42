#pragma once
// A control panel with no window, no port and no settings file, for the tests
// of the panel's own logic, which link only the core library. The tray and the
// store are doubles that write down what they were asked; the port is never
// opened here.
#include <string>
#include <utility>
#include <vector>

#include "core/control_panel.h"
#include "core/failure.h"
#include "core/io/serial_port.h"
#include "core/io/settings_store.h"
#include "panel/lists.h"
#include "support/recording_doubles.h"

namespace tarvel::testing {

class UnopenedPort : public SerialPort {
 public:
  bool is_open() const override { return false; }
  void close() override {}
  void set_port_number(int number) override { number_ = number; }
  int port_number() const override { return number_; }
  void open() override { throw Failure("no serial port in this test"); }
  void clear_input() override {}
  std::string input() override { return ""; }
  ArrivalTime arrival_of_last_input() const override {
    return {read_clock(CLOCK_REALTIME), read_clock(CLOCK_MONOTONIC)};
  }
  void output(const ByteString&) override { throw Failure("no serial port in this test"); }
  std::string describe() const override { return "Com" + std::to_string(number_); }
  void reopen_when_available() override {}

 private:
  int number_ = 0;
};

// A notification area that the test puts there or takes away at any time;
// an added icon shows whenever the area is there, as on a desktop whose
// panel starts after the program.
class RecordingTray : public TrayArea {
 public:
  bool has_area = true;
  bool add_succeeds = true;  // false: the area refuses the icon
  std::vector<TrayIconRecord> added;
  std::vector<TrayIconRecord> removed;
  bool available() const override { return has_area; }
  void add(const TrayIconRecord& record) override { added.push_back(record); }
  void remove(const TrayIconRecord& record) override { removed.push_back(record); }
  bool shown() const override { return has_area && add_succeeds && added.size() > removed.size(); }
  void set_state_line(const std::string& line) override { state_line = line; }
  std::string state_line;
};

struct HeadlessPanel : PanelOnDoubles<UnopenedPort, RecordingTray> {
  HeadlessPanel() { fill_lists(panel.controls); }
};

}  // namespace tarvel::testing
