#pragma once
// SEND and SEND TIMES end to end: the control panel with every handler wired
// as the application wires it, the real serial port open on a pseudo-terminal
// (Com3) and the real settings file in a temporary directory. The test plays
// the master clock on the pseudo-terminal's master end and decodes what
// arrives with the simulator's decoder.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "clocksim/decoder.h"
#include "support/link_fixture.h"
#include "support/pty_pair.h"

namespace tarvel::testing {

class SendOverPty : public ::testing::Test {
 protected:
  void SetUp() override {
    f.select_port(3);
    ASSERT_TRUE(f.port.is_open()) << ::testing::PrintToString(f.alerts.events);
  }

  // Waits, with the event loop running, until `count` bytes reached the
  // master end; returns what came.
  ByteString arrived(std::size_t count) {
    ByteString got;
    pump_until([&] {
      got += com3.read(count - got.size(), std::chrono::milliseconds(5));
      return got.size() >= count;
    });
    return got;
  }

  // After the event loop had time to hand on anything still buffered.
  ByteString anything_more() {
    pump_for(std::chrono::milliseconds(200));
    return com3.read(4096, std::chrono::milliseconds(20));
  }

  // The decoder's line for every message in `line`, after the line went quiet.
  static std::vector<std::string> decoded(const ByteString& line) {
    clocksim::Decoder decoder;
    std::vector<std::string> lines = decoder.feed(line);
    for (auto& l : decoder.idle()) lines.push_back(l);
    return lines;
  }

  // Splits what arrived into the frames it should consist of, as hexadecimal.
  static std::vector<std::string> split_as(const ByteString& line, const std::vector<std::string>& expected) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (const auto& frame : expected) {
      const std::size_t size = (frame.size() + 1) / 3;
      out.push_back(to_hex(line.substr(at, size)));
      at += size;
    }
    if (at < line.size()) out.push_back("extra: " + to_hex(line.substr(at)));
    return out;
  }

  PtyPair com3;
  const std::string missing = "/dev/ttyUSB-tarvel-send-missing";
  LinkFixture f{{{3, com3.slave_path()}, {4, missing}}};
};

}  // namespace tarvel::testing
