/*
 * Sets up a pthread mutex in memory the caller provides and turns the pthread return codes into
 * LockOutcome. init_robust_mutex must succeed before anybody locks. A caller holds the mutex after
 * acquired or recovered, and calls unlock_robust_mutex in just those two cases.
 */
#include "misc/ipc/robust_mutex.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace velmor::misc::ipc {

Status init_robust_mutex(pthread_mutex_t& mutex) {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return Error("cannot prepare the shared lock");
  int rc = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  if (rc == 0) rc = pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  if (rc == 0) rc = pthread_mutex_init(&mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  if (rc != 0) return Error::format("cannot create the shared lock: {}", std::strerror(rc));
  return ok_status();
}

LockOutcome lock_robust_mutex(pthread_mutex_t& mutex, std::chrono::milliseconds timeout) {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  // tv_nsec must stay below one second, so the sum is split: 900,000,000 ns plus a time-out of
  // 1500 ms makes 2,400,000,000 ns, which adds 2 seconds and leaves 400,000,000.
  auto ns = deadline.tv_nsec + std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
  deadline.tv_sec += static_cast<time_t>(ns / 1000000000);
  deadline.tv_nsec = static_cast<long>(ns % 1000000000);
  int rc = pthread_mutex_clocklock(&mutex, CLOCK_MONOTONIC, &deadline);
  switch (rc) {
    case 0: return LockOutcome::acquired;
    case EOWNERDEAD:
      // We hold it now; marking it consistent keeps it usable for everybody after us.
      if (pthread_mutex_consistent(&mutex) != 0) {
        // Unlocking without marking it consistent makes the mutex fail for later lockers too, who
        // then also get broken.
        pthread_mutex_unlock(&mutex);
        return LockOutcome::broken;
      }
      return LockOutcome::recovered;
    case ETIMEDOUT: return LockOutcome::timed_out;
    default: return LockOutcome::broken;
  }
}

void unlock_robust_mutex(pthread_mutex_t& mutex) { pthread_mutex_unlock(&mutex); }

}  // namespace velmor::misc::ipc
