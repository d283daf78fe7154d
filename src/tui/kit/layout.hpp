#pragma once
// Constraint layout: splits a rectangle into rows or columns.
//
// Sizing, in order:
//  1. Each constraint asks for a size: Length(n) n, Percentage(p) floor(S * p / 100), Ratio(a, b) floor(S * a / b),
//     Min(n) n, Max(n) n, Fill(w) nothing; S is the space inside the margin, capped at S.
//  2. When the sizes and the spacing ask for more than S, they are squeezed in this order, each class only once the
//     ones before it are down to nothing: Max, then Percentage and Ratio, then Length, then the spacing, then Min.
//     Within a class every size gives up a share proportional to its own.
//  3. Space left over goes to the Fill constraints by weight (equal shares when every weight is 0); without any
//     Fill, in equal shares to the Min constraints; without either it stays free and Flex places the pieces.

#include <cstdint>
#include <vector>

#include "tui/kit/rect.hpp"

namespace velmor::kit {

struct Constraint {
  enum class Kind : std::uint8_t { Length, Percentage, Ratio, Min, Max, Fill };
  Kind kind = Kind::Length;
  std::uint32_t a = 0;  // the length, percentage, numerator, bound or weight
  std::uint32_t b = 1;  // the ratio's denominator

  static constexpr Constraint length(std::uint32_t n) { return {Kind::Length, n, 1}; }
  static constexpr Constraint percentage(std::uint32_t p) { return {Kind::Percentage, p, 1}; }
  static constexpr Constraint ratio(std::uint32_t num, std::uint32_t den) { return {Kind::Ratio, num, den}; }
  static constexpr Constraint min(std::uint32_t n) { return {Kind::Min, n, 1}; }
  static constexpr Constraint max(std::uint32_t n) { return {Kind::Max, n, 1}; }
  static constexpr Constraint fill(std::uint32_t weight = 1) { return {Kind::Fill, weight, 1}; }

  // The size this constraint grants out of `length`: Length and Max at most their bound, Min at least its bound,
  // Percentage and Ratio their share, Fill everything.
  std::uint16_t apply(std::uint16_t length) const;

  constexpr bool operator==(const Constraint&) const = default;
};

enum class Direction : std::uint8_t { Horizontal, Vertical };

// Where pieces go when space is left over after sizing.
enum class Flex : std::uint8_t {
  Start,         // packed at the start
  Center,        // packed in the middle (an odd spare cell goes after them)
  End,           // packed at the end
  SpaceBetween,  // first at the start, last at the end, the rest spread evenly between them
  SpaceAround,   // equal space around each piece: the gaps between pieces twice the gaps at both ends
};

struct Layout {
  Direction direction = Direction::Vertical;
  std::vector<Constraint> constraints;
  Margin margin;
  std::uint16_t spacing = 0;
  Flex flex = Flex::Start;

  static Layout vertical(std::vector<Constraint> c) { return {Direction::Vertical, std::move(c)}; }
  static Layout horizontal(std::vector<Constraint> c) { return {Direction::Horizontal, std::move(c)}; }
  Layout& with_margin(Margin m) {
    margin = m;
    return *this;
  }
  Layout& with_spacing(std::uint16_t s) {
    spacing = s;
    return *this;
  }
  Layout& with_flex(Flex f) {
    flex = f;
    return *this;
  }

  // One rectangle per constraint, in order; they span the area inside the margin across the other direction.
  std::vector<Rect> split(Rect area) const;
};

// The sizes and start offsets of `constraints` along a line of `space` cells (the core of Layout::split).
struct Segment {
  std::uint16_t start = 0;
  std::uint16_t size = 0;
  constexpr bool operator==(const Segment&) const = default;
};
std::vector<Segment> solve_segments(const std::vector<Constraint>& constraints, std::uint16_t space,
                                    std::uint16_t spacing, Flex flex);

}  // namespace velmor::kit
