#pragma once
// Screen geometry in cells. All arithmetic saturates at 0 and 65535: drawing never fails on odd sizes.

#include <algorithm>
#include <cstdint>

namespace velmor::kit {

inline constexpr std::uint16_t saturate_u16(std::uint64_t v) {
  return v > 0xFFFF ? std::uint16_t(0xFFFF) : std::uint16_t(v);
}
inline constexpr std::uint16_t sub_sat(std::uint16_t a, std::uint16_t b) { return a > b ? std::uint16_t(a - b) : 0; }
inline constexpr std::uint16_t add_sat(std::uint16_t a, std::uint16_t b) { return saturate_u16(std::uint32_t(a) + b); }

struct Position {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  constexpr bool operator==(const Position&) const = default;
};

struct Size {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  constexpr bool operator==(const Size&) const = default;
};

// Space kept free on each side: `horizontal` on the left and the right, `vertical` at the top and the bottom.
struct Margin {
  std::uint16_t horizontal = 0;
  std::uint16_t vertical = 0;
  constexpr bool operator==(const Margin&) const = default;
};

struct Rect {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;

  constexpr Rect() = default;
  // The size is cut so that the right and bottom edges stay within 65535.
  constexpr Rect(std::uint16_t x_, std::uint16_t y_, std::uint16_t w, std::uint16_t h)
      : x(x_),
        y(y_),
        width(std::min<std::uint16_t>(w, std::uint16_t(0xFFFF - x_))),
        height(std::min<std::uint16_t>(h, std::uint16_t(0xFFFF - y_))) {}

  constexpr std::uint32_t area() const { return std::uint32_t(width) * height; }
  constexpr bool is_empty() const { return width == 0 || height == 0; }
  constexpr std::uint16_t left() const { return x; }
  constexpr std::uint16_t top() const { return y; }
  // One past the last column and row.
  constexpr std::uint16_t right() const { return std::uint16_t(x + width); }
  constexpr std::uint16_t bottom() const { return std::uint16_t(y + height); }
  constexpr Position position() const { return {x, y}; }
  constexpr Size size() const { return {width, height}; }

  constexpr bool contains(Position p) const { return p.x >= x && p.x < right() && p.y >= y && p.y < bottom(); }

  // The rectangle less the margin on every side; the empty rectangle at (0, 0) when the margin does not fit.
  constexpr Rect inner(Margin m) const {
    if (std::uint32_t(width) < 2u * m.horizontal || std::uint32_t(height) < 2u * m.vertical) return Rect{};
    return Rect(std::uint16_t(x + m.horizontal), std::uint16_t(y + m.vertical), std::uint16_t(width - 2 * m.horizontal),
                std::uint16_t(height - 2 * m.vertical));
  }

  constexpr Rect intersection(const Rect& o) const {
    std::uint16_t x1 = std::max(x, o.x), y1 = std::max(y, o.y);
    std::uint16_t x2 = std::min(right(), o.right()), y2 = std::min(bottom(), o.bottom());
    if (x2 <= x1 || y2 <= y1) return Rect(x1, y1, 0, 0);
    return Rect(x1, y1, std::uint16_t(x2 - x1), std::uint16_t(y2 - y1));
  }
  constexpr bool intersects(const Rect& o) const { return !intersection(o).is_empty(); }

  constexpr Rect union_with(const Rect& o) const {
    std::uint16_t x1 = std::min(x, o.x), y1 = std::min(y, o.y);
    std::uint16_t x2 = std::max(right(), o.right()), y2 = std::max(bottom(), o.bottom());
    return Rect(x1, y1, std::uint16_t(x2 - x1), std::uint16_t(y2 - y1));
  }

  // Moved into `bounds` as far as possible, then cut to it.
  constexpr Rect clamp(const Rect& bounds) const {
    std::uint16_t w = std::min(width, bounds.width), h = std::min(height, bounds.height);
    std::uint16_t nx = std::clamp<std::uint16_t>(x, bounds.x, std::uint16_t(bounds.right() - w));
    std::uint16_t ny = std::clamp<std::uint16_t>(y, bounds.y, std::uint16_t(bounds.bottom() - h));
    return Rect(nx, ny, w, h);
  }

  // Row `i` of this rectangle as a rectangle of height 1 (empty when out of range).
  constexpr Rect row(std::uint16_t i) const {
    if (i >= height) return Rect(x, bottom(), width, 0);
    return Rect(x, std::uint16_t(y + i), width, 1);
  }

  constexpr bool operator==(const Rect&) const = default;
};

}  // namespace velmor::kit
