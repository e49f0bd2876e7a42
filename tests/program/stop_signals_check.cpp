// The stop signals in one process: a stop that comes while a call blocks
// (an open that waits for the other end of a pipe) ends that call, so the
// stop is acted on instead of waiting with it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "program/stop_signals.h"
#include "support/temp_dir.h"

namespace tarvel::testing {
namespace {

TEST(StopSignals, AStopEndsACallThatBlocks) {
  // The application object is the test program's own (support/qt_test_main.cpp).
  StopSignals stops;
  TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  std::atomic<bool> returned{false};
  const pthread_t blocked = ::pthread_self();
  std::thread sender([&] {
    // Again and again until the open returns, for a signal that comes just
    // before the open is not what this is about; after two seconds, the
    // writing end lets an open that went on waiting return.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!returned && std::chrono::steady_clock::now() < until) {
      ::pthread_kill(blocked, SIGTERM);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!returned) ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  });
  const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
  const int error = errno;
  returned = true;
  sender.join();
  if (fd >= 0) ::close(fd);
  EXPECT_EQ(fd, -1) << "the open went on waiting through the stop";
  EXPECT_EQ(error, EINTR);
  EXPECT_TRUE(StopSignals::requested());
  EXPECT_EQ(StopSignals::signal_number(), SIGTERM);
}

}  // namespace
}  // namespace tarvel::testing
