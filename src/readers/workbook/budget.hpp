#pragma once
// Bounds what opening one workbook may produce, whatever its parts declare: decompressed bytes, and cells
// repeated by count attributes, are charged against an allowance set by the workbook's own size.

#include <cstddef>

#include "util/error.hpp"

namespace velmor::workbook {

class ExpansionBudget {
public:
  ExpansionBudget(std::size_t input_bytes, std::size_t ratio, std::size_t floor);
  Status charge(std::size_t bytes);
  // Whether a charge has failed: the whole read must fail then, not only the part being read.
  bool exhausted() const { return exhausted_; }

private:
  std::size_t allowance_;
  std::size_t left_;
  bool exhausted_ = false;
};

}  // namespace velmor::workbook
