#pragma once
// Expected buffers for drawing tests: text rows, then styles painted onto regions.

#include <initializer_list>
#include <string_view>

#include "tui/kit/buffer.hpp"
#include "tui/kit/rect.hpp"
#include "tui/kit/style.hpp"

namespace velmor::kit::testing {

inline Style fg(Color c) { return Style().set_fg(c); }
inline Style bg(Color c) { return Style().set_bg(c); }
inline Style mod(std::uint16_t m) { return Style().add(Modifier(m)); }

inline const Color RED = Color::named(Color::Kind::Red);
inline const Color GREEN = Color::named(Color::Kind::Green);
inline const Color BLUE = Color::named(Color::Kind::Blue);
inline const Color YELLOW = Color::named(Color::Kind::Yellow);

// A blank buffer of this size at (0, 0).
inline Buffer blank(std::uint16_t w, std::uint16_t h) { return Buffer(Rect(0, 0, w, h)); }

// Renders a widget into a blank buffer of the given size.
template <typename W>
Buffer render(const W& widget, std::uint16_t w, std::uint16_t h) {
  Buffer buf = blank(w, h);
  widget.render(buf.area(), buf);
  return buf;
}
template <typename W, typename S>
Buffer render(const W& widget, std::uint16_t w, std::uint16_t h, S& state) {
  Buffer buf = blank(w, h);
  widget.render(buf.area(), buf, state);
  return buf;
}

// The text of one row.
inline std::string row_text(const Buffer& b, std::uint16_t y) {
  std::string s;
  for (std::uint16_t x = b.area().left(); x < b.area().right(); ++x) s += b.cell({x, y})->symbol();
  return s;
}

}  // namespace velmor::kit::testing
