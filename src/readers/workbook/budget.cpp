#include "readers/workbook/budget.hpp"

#include <algorithm>
#include <cstdint>

namespace velmor::workbook {

namespace {

// Real workbooks compress their XML well under this ratio; bombs go far beyond it.
constexpr std::size_t RATIO = 100;
constexpr std::size_t FLOOR = std::size_t{512} << 20;

}  // namespace

ExpansionBudget::ExpansionBudget(std::size_t input_bytes)
    : allowance_(std::max(FLOOR, input_bytes > SIZE_MAX / RATIO ? SIZE_MAX : input_bytes * RATIO)),
      left_(allowance_) {}

Status ExpansionBudget::charge(std::size_t bytes) {
  if (bytes <= left_) {
    left_ -= bytes;
    return ok_status();
  }
  exhausted_ = true;
  return Error::format("the workbook expands to more than {} bytes of data, far beyond its own size", allowance_);
}

}  // namespace velmor::workbook
