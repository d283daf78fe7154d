/*
 * Subtracts each charge from a fixed allowance and, once one doesn't fit, returns an error and
 * keeps the exhausted flag set.
 */
#include "readers/workbook/budget.hpp"

#include <algorithm>
#include <cstdint>

namespace velmor::workbook {

// A product that would overflow becomes SIZE_MAX, not a small wrapped number.
ExpansionBudget::ExpansionBudget(std::size_t input_bytes, std::size_t ratio, std::size_t floor)
    : allowance_(std::max(floor, ratio != 0 && input_bytes > SIZE_MAX / ratio ? SIZE_MAX : input_bytes * ratio)),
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
