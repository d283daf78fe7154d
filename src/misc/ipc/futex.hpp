#pragma once
// Sleeping on a 32-bit word in shared memory until another process changes it (Linux futexes, not private to
// the process, so that a word in a shared mapping wakes sleepers of every process that maps it).

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>

namespace velmor::misc::ipc {

// Sleeps while the word still holds `seen`, at most `limit`; it may also return early for no reason.
inline void futex_wait(std::atomic<std::uint32_t>& word, std::uint32_t seen, std::chrono::milliseconds limit) {
  if (limit <= std::chrono::milliseconds::zero()) return;
  timespec timeout{};
  timeout.tv_sec = static_cast<time_t>(limit.count() / 1000);
  timeout.tv_nsec = static_cast<long>(limit.count() % 1000) * 1000000;
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT, seen, &timeout, nullptr, 0);
}

// Changes the word and wakes everybody sleeping on it.
inline void futex_bump_and_wake(std::atomic<std::uint32_t>& word) {
  word.fetch_add(1, std::memory_order_release);
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace velmor::misc::ipc
