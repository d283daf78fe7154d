#pragma once
// A box: borders on chosen sides drawn with a glyph set, titles on the top and bottom border, inner padding.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tui/kit/rect.hpp"
#include "tui/kit/style.hpp"
#include "tui/kit/text.hpp"

namespace velmor::kit {

class Buffer;

struct Borders {
  std::uint8_t bits = 0;
  static constexpr std::uint8_t NONE = 0, TOP = 1, RIGHT = 2, BOTTOM = 4, LEFT = 8, ALL = 15;
  constexpr Borders() = default;
  constexpr Borders(std::uint8_t b) : bits(b) {}
  constexpr bool has(std::uint8_t side) const { return (bits & side) != 0; }
  constexpr bool operator==(const Borders&) const = default;
};

// The glyphs of a border; each one cluster one cell wide. The views must outlive the block (use literals).
struct BorderSet {
  std::string_view top_left, top_right, bottom_left, bottom_right;
  std::string_view vertical_left, vertical_right, horizontal_top, horizontal_bottom;

  static constexpr BorderSet plain() { return {"┌", "┐", "└", "┘", "│", "│", "─", "─"}; }
  static constexpr BorderSet rounded() { return {"╭", "╮", "╰", "╯", "│", "│", "─", "─"}; }
  static constexpr BorderSet double_line() { return {"╔", "╗", "╚", "╝", "║", "║", "═", "═"}; }
  static constexpr BorderSet thick() { return {"┏", "┓", "┗", "┛", "┃", "┃", "━", "━"}; }
  constexpr bool operator==(const BorderSet&) const = default;
};

enum class TitlePosition : std::uint8_t { Top, Bottom };

struct Title {
  Line content;  // its alignment, when set, overrides the block's title alignment
  std::optional<TitlePosition> position;
};

struct Padding {
  std::uint16_t left = 0, right = 0, top = 0, bottom = 0;
  static constexpr Padding uniform(std::uint16_t n) { return {n, n, n, n}; }
  static constexpr Padding horizontal(std::uint16_t n) { return {n, n, 0, 0}; }
  static constexpr Padding vertical(std::uint16_t n) { return {0, 0, n, n}; }
  constexpr bool operator==(const Padding&) const = default;
};

struct Block {
  Borders borders;
  BorderSet border_set = BorderSet::plain();
  Style border_style;  // laid over the border cells, above `style`
  Style style;         // laid over the whole area first
  std::vector<Title> titles;
  Alignment title_alignment = Alignment::Left;
  TitlePosition title_position = TitlePosition::Top;
  Style title_style;  // laid over the titles, above the border style
  Padding padding;

  // All four borders in the plain set.
  static Block bordered() {
    Block b;
    b.borders = Borders::ALL;
    return b;
  }

  Block& add_title(Line line, std::optional<TitlePosition> where = std::nullopt) & {
    titles.push_back({std::move(line), where});
    return *this;
  }
  Block&& add_title(Line line, std::optional<TitlePosition> where = std::nullopt) && {
    titles.push_back({std::move(line), where});
    return std::move(*this);
  }

  // The area left for content: less the borders, less a title row on a side without a border, less the padding.
  Rect inner(Rect area) const;

  // Style over the area, then borders, then titles. Titles of one side are grouped by alignment: left ones from
  // the left end, one space apart; right ones from the right end; centred ones centred as a group. Left titles
  // are drawn last and so stay readable where groups overlap. A centred group wider than its row loses equal
  // parts at both ends.
  void render(Rect area, Buffer& buf) const;
};

// The common start of every widget's drawing: `base` laid over the area, the block drawn when there is one;
// returns the area left for the content.
//
// Widgets lay themselves out over the whole area they are given and only their cell writes are clipped to the
// buffer. So a buffer may be a window into a larger virtual canvas: a table drawn into (0, 0, 500, h) on a buffer
// whose area is (200, 0, 80, h) fills exactly the columns 200 to 279 of that table, at bounded memory.
Rect render_block_frame(Rect area, Buffer& buf, const Style& base, const std::optional<Block>& block);

}  // namespace velmor::kit
