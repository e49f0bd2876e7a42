#pragma once
// A stand-in for systemd's end of the notify socket: a datagram socket of
// the test's own at a path, and a thread that keeps each message with the
// moment it came.
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvel::testing {

class NotifyListener {
 public:
  using Clock = std::chrono::steady_clock;
  struct Message {
    Clock::time_point when;
    std::string text;
  };

  // Binds the socket at `path` (or in the abstract namespace when it starts
  // with "@") and starts listening.
  explicit NotifyListener(std::string path);
  ~NotifyListener();
  NotifyListener(const NotifyListener&) = delete;
  NotifyListener& operator=(const NotifyListener&) = delete;

  // What $NOTIFY_SOCKET is to hold.
  const std::string& address() const { return address_; }

  std::vector<Message> messages() const;
  // Waits until a message holds `text`; returns it, or "" when none did in time.
  std::string wait_for(const std::string& text, std::chrono::milliseconds timeout) const;
  // The messages that hold `text`.
  std::vector<Message> holding(const std::string& text) const;

 private:
  void listen();

  std::string address_;
  int descriptor_ = -1;
  int stop_[2] = {-1, -1};
  mutable std::mutex mutex_;
  std::vector<Message> messages_;
  std::thread thread_;
};

}  // namespace tarvel::testing
