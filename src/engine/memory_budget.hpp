#pragma once
// A cap on the engine's memory for the length of one large piece of work, such as a load.

#include <cstddef>

namespace velmor::engine {

// While it lives, the engine's buffer memory is held to what was in use when the first of the live budgets
// began plus all of their bytes (never above the limit otherwise in force); beyond that the engine writes
// table data out to its temporary folder, and reads it back when it is used. Budgets of concurrent work add
// up; the limit in force before comes back when the last one ends.
class MemoryBudget {
public:
  explicit MemoryBudget(std::size_t bytes);
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;
  ~MemoryBudget();

private:
  std::size_t bytes_;
};

}  // namespace velmor::engine
