#pragma once
// Drawing a component or a picker into a screen-sized buffer, and reading the rows back.

#include <string>
#include <vector>

#include "tui/kit/buffer.hpp"
#include "tui/kit/terminal.hpp"

namespace velmor::testing_support {

inline std::string row_text(const kit::Buffer& b, std::uint16_t y) {
  std::string s;
  for (std::uint16_t x = b.area().left(); x < b.area().right(); ++x) s += b.cell({x, y})->symbol();
  return s;
}

// The row without the blanks at its end.
inline std::string trimmed_row(const kit::Buffer& b, std::uint16_t y) {
  std::string s = row_text(b, y);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

inline std::string repeat(std::string_view piece, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += piece;
  return s;
}

// Draws `c.render(area, frame, inactive)` on a blank screen of this size.
template <typename C>
kit::Buffer draw_on_screen(C& c, std::uint16_t width, std::uint16_t height, bool inactive = false) {
  kit::Buffer buf(kit::Rect(0, 0, width, height));
  kit::Frame frame(buf, buf.area());
  c.render(buf.area(), frame, inactive);
  return buf;
}

// Rows first .. first + count - 1 of a box at column `left`, `width` wide: the text between its side borders,
// without trailing blanks.
inline std::vector<std::string> list_rows(const kit::Buffer& b, std::uint16_t first, std::uint16_t count,
                                          std::uint16_t left, std::uint16_t width) {
  std::vector<std::string> rows;
  for (std::uint16_t y = first; y < first + count; ++y) {
    std::string s;
    for (std::uint16_t x = std::uint16_t(left + 1); x < left + width - 1; ++x) s += b.cell({x, y})->symbol();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    rows.push_back(s);
  }
  return rows;
}

}  // namespace velmor::testing_support
