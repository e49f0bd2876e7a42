#pragma once
// A real pseudo-terminal standing in for a serial device: the program opens
// the slave path as its port, the test plays the master clock on the master
// end. Closing the master makes the device go away, as an unplugged USB
// adapter does.
#include <chrono>
#include <cstddef>
#include <string>

#include "core/byte_string.h"

namespace tarvel::testing {

class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // "/dev/pts/7": the device the program opens.
  const std::string& slave_path() const { return slave_path_; }

  // Writes every byte to the program's side.
  void write(const ByteString& bytes);
  // Reads what the program wrote until `count` bytes came or the timeout
  // passed; returns what came.
  ByteString read(std::size_t count, std::chrono::milliseconds timeout);
  // Whether some process has the slave end open right now.
  bool slave_in_use() const;

  // The device goes away.
  void close_master();
  bool master_open() const { return master_ >= 0; }

 private:
  int master_ = -1;
  std::string slave_path_;
};

}  // namespace tarvel::testing
