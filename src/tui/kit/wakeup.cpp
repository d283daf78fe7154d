/*
 * Wakes a polling thread through a pipe: notify writes a byte, and wait polls the read end and
 * drains it, merging pending notifications into one.
 */
#include "tui/kit/wakeup.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <climits>

namespace velmor::kit {

Wakeup::Wakeup() {
  // Non-blocking ends let drain stop at an empty pipe and notify return from a full one.
  if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
}

Wakeup::~Wakeup() {
  for (int fd : fds_)
    if (fd >= 0) ::close(fd);
}

void Wakeup::notify() {
  char b = 1;
  if (fds_[1] >= 0) [[maybe_unused]]
    ssize_t n = ::write(fds_[1], &b, 1);  // a full pipe is already awake
}

void Wakeup::drain() {
  char buf[64];
  while (fds_[0] >= 0 && ::read(fds_[0], buf, sizeof buf) > 0) {
  }
}

bool Wakeup::wait(std::chrono::milliseconds timeout) {
  // A negative time-out would make poll wait forever.
  auto ms = static_cast<int>(std::min<long long>(std::max<long long>(timeout.count(), 0), INT_MAX));
  pollfd p{fds_[0], POLLIN, 0};
  if (fds_[0] < 0) {
    ::poll(nullptr, 0, ms);
    return false;
  }
  bool notified = ::poll(&p, 1, ms) > 0 && (p.revents & POLLIN);
  if (notified) drain();
  return notified;
}

}  // namespace velmor::kit
