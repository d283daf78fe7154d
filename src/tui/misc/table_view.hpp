#pragma once
// One entry of a tab's view stack: a shared frame with the grid state kept between frames. Keys and actions move
// the selection and the offsets; every draw settles them (clamps, keeps the selection in view) and records what
// it drew (rendered_rows, available_width, gutter_width, recorded_precision).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/frame.hpp"

namespace velmor {

// Decimals of floating-point cell text; none is the shortest form that reads back the same value.
using Precision = std::optional<std::uint8_t>;

// How columns are laid out across the grid: at their natural widths, scrolled by a number of cells, or narrowed to
// fit the grid's width.
struct ColumnLayout {
  enum class Kind : std::uint8_t { Scroll, Fit };
  Kind kind = Kind::Scroll;
  std::size_t horizontal_offset = 0;  // cells scrolled off the left edge; Scroll only, kept 0 in Fit

  static constexpr ColumnLayout scroll(std::size_t offset = 0) { return {Kind::Scroll, offset}; }
  static constexpr ColumnLayout fit() { return {Kind::Fit, 0}; }
  constexpr bool is_fit() const { return kind == Kind::Fit; }
  constexpr bool operator==(const ColumnLayout&) const = default;
};

struct TableView {
  std::optional<std::size_t> selected_row;
  ColumnLayout layout;
  Precision recorded_precision;               // the precision `widths` were measured with
  engine::Frame frame;                        // shared, never copied
  std::vector<std::uint16_t> widths;          // natural width of each column in cells
  std::vector<std::size_t> column_starts;     // start of each column, then the total width (columns + 1 entries)
  std::size_t offset = 0;                     // first row drawn
  std::size_t rendered_rows = 0;              // data rows shown at the last draw
  std::optional<std::uint16_t> gutter_width;  // digits of the row-number gutter; none without row numbers
  std::uint16_t column_spacing = 2;           // blank cells between two columns
  std::uint16_t available_width = 0;          // width inside the tab's borders at the last draw
  bool striped = true;
  bool show_header = true;

  std::size_t row_count() const { return frame.height(); }
  std::size_t column_count() const { return frame.width(); }
  // The last entry of column_starts (0 when there is none).
  std::size_t total_width() const { return column_starts.empty() ? 0 : column_starts.back(); }
};

}  // namespace velmor
