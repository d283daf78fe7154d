#pragma once
// A process-shared mutex that survives the death of its holder: the next locker recovers it and is told so,
// so that it can repair what the dead holder may have left half done.

#include <pthread.h>

#include <chrono>

#include "util/error.hpp"

namespace velmor::misc::ipc {

Status init_robust_mutex(pthread_mutex_t& mutex);

enum class LockOutcome {
  acquired,
  recovered,  // the previous holder died while holding it; shared state may be inconsistent
  timed_out,  // another holder kept it past the time-out (for example a stopped process)
  broken,     // the mutex is unusable (corrupt memory)
};

LockOutcome lock_robust_mutex(pthread_mutex_t& mutex, std::chrono::milliseconds timeout);
void unlock_robust_mutex(pthread_mutex_t& mutex);

}  // namespace velmor::misc::ipc
