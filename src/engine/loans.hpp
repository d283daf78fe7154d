#pragma once
// Engine-internal: objects of ours lent to SQL functions by number, for the length of one statement.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

namespace velmor::engine::detail {

// While a Loan lives, `Loan<T>::find(loan.id)` gives the object back to the functions of the statement it runs.
template <typename T>
class Loan {
public:
  explicit Loan(T& object) {
    static std::atomic<std::uint64_t> counter{0};
    id = ++counter;
    std::lock_guard lock(mutex());
    loans().emplace(id, &object);
  }
  ~Loan() {
    std::lock_guard lock(mutex());
    loans().erase(id);
  }
  Loan(const Loan&) = delete;
  Loan& operator=(const Loan&) = delete;

  // The object lent under `id`, or null once its loan ended.
  static T* find(std::uint64_t id) {
    std::lock_guard lock(mutex());
    auto it = loans().find(id);
    return it == loans().end() ? nullptr : it->second;
  }

  std::uint64_t id;

private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::map<std::uint64_t, T*>& loans() {
    static std::map<std::uint64_t, T*> map;
    return map;
  }
};

}  // namespace velmor::engine::detail
