/*
 * Limits how much a reader may hold for the size of its input, and makes header names unique.
 */
#include "readers/text_table.hpp"

#include <algorithm>
#include <cstdint>

#include "iters/enumerate_names.hpp"

namespace velmor::readers {

Status check_cell_count(std::size_t columns, std::size_t rows, std::size_t input_bytes) {
  constexpr std::size_t floor = std::size_t{1} << 24;
  std::size_t limit = std::max(floor, 2 * input_bytes);
  // Dividing the limit avoids an overflow in columns * rows. With 1000 columns and a small input,
  // 16777216 / 1000 allows 16777 rows.
  if (columns == 0 || rows <= limit / columns) return ok_status();
  return Error::format("{} columns of {} rows are too many cells for an input of {} bytes", columns, rows, input_bytes);
}

// For huge inputs SIZE_MAX replaces the product, which could wrap around.
CellBudget::CellBudget(std::size_t input_bytes, std::size_t least_bytes)
    : left_(std::max(least_bytes, input_bytes > (SIZE_MAX >> 6) ? SIZE_MAX : 32 * input_bytes)) {}

Status CellBudget::charge(std::size_t text_bytes) {
  std::size_t cost = text_bytes + 32;
  if (text_bytes > left_ || cost > left_)
    return Error("the tables hold far more cell text than the input's size (deeply nested tables?)");
  // Reached only when the cost fits, so a refused charge takes nothing from the budget.
  left_ -= cost;
  return ok_status();
}

std::vector<std::string> unique_header_names(const std::vector<std::string>& headers) {
  iters::UniqueNames chosen;
  std::vector<std::string> names;
  names.reserve(headers.size());
  for (const auto& text : headers) names.push_back(chosen.take(text.empty() ? "column" : text));
  return names;
}

}  // namespace velmor::readers
