/*
 * Binds a datagram Unix socket at a file path or an abstract name. A background thread polls that
 * socket together with a stop pipe and keeps each datagram with the moment it arrived, under a
 * mutex. Readers copy the list under the same mutex, and wait_for() checks a fresh copy every 10
 * ms. The destructor writes to the pipe so that the thread ends before the descriptors close.
 */
#include "support/notify_listener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace tarvel::testing {

NotifyListener::NotifyListener(std::string path) : address_(std::move(path)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path and its terminating zero must fit in sun_path.
  if (address_.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + address_);
  std::memcpy(address.sun_path, address_.data(), address_.size());
  // The length counts the terminating zero: "/tmp/n" gives the offset of sun_path plus 6 plus 1.
  socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address_.size() + 1);
  if (address_[0] == '@') {
    // In the abstract namespace the name takes exactly `length` bytes, so the leading '@' becomes
    // a zero byte and the trailing zero is left out.
    address.sun_path[0] = '\0';
    --length;
  } else {
    ::unlink(address_.c_str());
  }
  descriptor_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // One message covers the socket, bind and pipe calls; errno comes from whichever of them failed.
  if (descriptor_ < 0 || ::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::pipe2(stop_, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot listen on " + address_ + ": " + std::strerror(errno));
  // The thread starts only once the socket and both pipe ends exist.
  thread_ = std::thread([this] { listen(); });
}

NotifyListener::~NotifyListener() {
  ::write(stop_[1], "x", 1);
  // The byte in the pipe wakes poll() and makes listen() return, so the join does not wait
  // forever.
  thread_.join();
  ::close(descriptor_);
  ::close(stop_[0]);
  ::close(stop_[1]);
  if (address_[0] != '@') ::unlink(address_.c_str());
}

void NotifyListener::listen() {
  for (;;) {
    pollfd fds[2] = {{descriptor_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    // A failed poll, such as one cut short by a signal, is simply retried.
    if (::poll(fds, 2, -1) < 0) continue;
    // The stop pipe wins over waiting data, so datagrams still queued at shutdown are never read.
    if (fds[1].revents != 0) return;
    char buffer[4096];
    // Each recv() takes one datagram; the part of one longer than 4096 bytes is lost.
    const ssize_t n = ::recv(descriptor_, buffer, sizeof buffer, 0);
    if (n < 0) continue;
    // The arrival time is taken before the lock, so waiting on the mutex does not shift it.
    const Message message{Clock::now(), std::string(buffer, static_cast<std::size_t>(n))};
    const std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(message);
  }
}

std::vector<NotifyListener::Message> NotifyListener::messages() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  // The copy lets callers go through the messages without holding the lock.
  return messages_;
}

std::vector<NotifyListener::Message> NotifyListener::holding(const std::string& text) const {
  std::vector<Message> found;
  for (const Message& message : messages())
    if (message.text.find(text) != std::string::npos) found.push_back(message);
  return found;
}

std::string NotifyListener::wait_for(const std::string& text, std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto found = holding(text);
    // The earliest matching message, in order of arrival, is the one returned.
    if (!found.empty()) return found.front().text;
    // The check comes after one look, so even a zero timeout looks once.
    if (Clock::now() > deadline) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace tarvel::testing
