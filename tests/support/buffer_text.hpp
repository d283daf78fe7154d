#pragma once
// The text of buffer cells, for drawing tests.

#include <cstdint>
#include <string>

#include "tui/kit/buffer.hpp"

namespace velmor::testing_support {

// `n` cells of row `y` from column `x`, their symbols joined.
inline std::string cells(const kit::Buffer& b, std::uint16_t x, std::uint16_t y, std::uint16_t n) {
  std::string s;
  for (std::uint16_t i = 0; i < n; ++i) s += b.cell({std::uint16_t(x + i), y})->symbol();
  return s;
}

// Every row, each followed by a line feed.
inline std::string screen(const kit::Buffer& b) {
  std::string s;
  for (std::uint16_t y = b.area().top(); y < b.area().bottom(); ++y)
    s += cells(b, b.area().left(), y, b.area().width) + "\n";
  return s;
}

inline std::string repeat(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

}  // namespace velmor::testing_support
