#pragma once
// A process-wide value behind a mutex whose holder may not fail: a failure that escapes while the lock is held
// poisons it, and every later lock takes the fatal path ("poisoned lock: another task failed inside").

#include <exception>
#include <mutex>
#include <utility>

#include "app/fatal.hpp"

namespace velmor {

inline constexpr const char* POISONED_LOCK = "poisoned lock: another task failed inside";

template <typename T>
class Locked {
public:
  template <typename... A>
  explicit Locked(A&&... args) : value_(std::forward<A>(args)...) {}

  class Guard {
  public:
    explicit Guard(Locked& owner) : owner_(owner), lock_(owner.mutex_) {
      if (owner_.poisoned_) fatal_exit(Error(POISONED_LOCK));
    }
    ~Guard() {
      if (std::uncaught_exceptions() > exceptions_) owner_.poisoned_ = true;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    T* operator->() const { return &owner_.value_; }
    T& operator*() const { return owner_.value_; }

  private:
    Locked& owner_;
    std::lock_guard<std::mutex> lock_;
    int exceptions_ = std::uncaught_exceptions();
  };

  Guard lock() { return Guard(*this); }

private:
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_;
};

}  // namespace velmor
