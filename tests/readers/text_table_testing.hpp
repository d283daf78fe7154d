#pragma once
// Helpers of the text-reader tests: tables as rows of printable cells.

#include <string>
#include <vector>

#include "readers/text_table.hpp"

namespace velmor::readers::testing {

// "null" for a null cell, the text otherwise.
inline std::vector<std::vector<std::string>> rows_of(const TextTable& table) {
  std::vector<std::vector<std::string>> rows(table.height);
  for (const auto& column : table.columns)
    for (std::size_t r = 0; r < table.height; ++r)
      rows[r].push_back(is_null_cell(column[r]) ? "null" : std::string(column[r]));
  return rows;
}

}  // namespace velmor::readers::testing
