#pragma once
// A serial port in memory, for the tests of the handlers on the panel of
// doubles (and the fuzz targets and benchmarks): no Qt, no event loop, no
// pseudo-terminal. Received bytes wait in a queue, each with the moment it
// arrived; a read hands out the oldest, and feed() raises one port event per
// byte, as the real port does. Every write is kept. It can be made to fail
// its reads or a chosen write, and writes down its opens, closes and waits.
// The tests of the real port (unplugging, a failing device, the reader
// thread) run it on pseudo-terminals instead.
#include <time.h>

#include <deque>
#include <string>
#include <vector>

#include "core/failure.h"
#include "core/io/serial_port.h"

namespace tarvel::testing {

class FeedingPort : public SerialPort {
 public:
  struct Received {
    char byte;
    ArrivalTime arrival;
  };

  bool open_now = true;
  // Every read throws, as a device that failed does.
  bool fail_reads = false;
  // 1-based number of the write attempt that fails; 0 for none.
  int fail_at_attempt = 0;
  // How describe() names the port's device.
  std::string device = "/dev/ttyMEM2";

  std::deque<Received> waiting;
  std::vector<ByteString> writes;
  // "open", "close" and "wait" (reopen_when_available), in order.
  std::vector<std::string> calls;

  // The bytes join the queue, all arrived at `arrival`.
  void queue(const ByteString& bytes, ArrivalTime arrival) {
    for (const char byte : bytes) waiting.push_back({byte, arrival});
  }
  // The bytes arrive now, by the system's own clocks, as they would on a
  // real line.
  void queue(const ByteString& bytes) { queue(bytes, arrival_now()); }

  // The bytes arrive, and the port raises its event once for each (nothing
  // runs while the port is not wired).
  void feed(const ByteString& bytes, ArrivalTime arrival) {
    queue(bytes, arrival);
    raise(bytes.size());
  }
  void feed(const ByteString& bytes) { feed(bytes, arrival_now()); }
  // `count` port events, whatever waits.
  void raise(std::size_t count) {
    for (std::size_t k = 0; k < count; ++k)
      if (on_comm) on_comm();
  }

  bool is_open() const override { return open_now; }
  // Bytes not yet read are gone with the close, as on the real port.
  void close() override {
    open_now = false;
    waiting.clear();
    calls.push_back("close");
  }
  void set_port_number(int number) override { number_ = number; }
  int port_number() const override { return number_; }
  void open() override {
    open_now = true;
    calls.push_back("open");
  }
  void clear_input() override { waiting.clear(); }
  std::string input() override {
    if (fail_reads) throw Failure(describe() + ": the device failed");
    if (waiting.empty()) return "";
    const Received next = waiting.front();
    waiting.pop_front();
    last_arrival_ = next.arrival;
    return std::string(1, next.byte);
  }
  ArrivalTime arrival_of_last_input() const override { return last_arrival_; }
  void output(const ByteString& data) override {
    ++attempts_;
    if (!open_now) throw Failure("the port is not open");
    if (attempts_ == fail_at_attempt) throw Failure("Input/output error");
    writes.push_back(data);
  }
  std::string describe() const override { return "Com" + std::to_string(number_) + " (" + device + ")"; }
  void reopen_when_available() override { calls.push_back("wait"); }

  // Everything written, in order, as it reached the line.
  ByteString line() const {
    ByteString all;
    for (const auto& w : writes) all += w;
    return all;
  }

  static ArrivalTime arrival_now() {
    timespec realtime{}, monotonic{};
    clock_gettime(CLOCK_REALTIME, &realtime);
    clock_gettime(CLOCK_MONOTONIC, &monotonic);
    return {to_nanoseconds(realtime), to_nanoseconds(monotonic)};
  }

 private:
  int number_ = 3;
  int attempts_ = 0;
  ArrivalTime last_arrival_;
};

}  // namespace tarvel::testing
