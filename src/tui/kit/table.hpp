#pragma once
// Rows of cells in columns laid out by constraints, with an optional header row and one selectable row; the
// selection and the scroll offset live in TableState.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tui/kit/block.hpp"
#include "tui/kit/layout.hpp"
#include "tui/kit/list.hpp"
#include "tui/kit/rect.hpp"
#include "tui/kit/style.hpp"
#include "tui/kit/text.hpp"

namespace velmor::kit {

class Buffer;

// A cell's text is cut to its column by the alignment of each line: a left-aligned line keeps its beginning,
// a right-aligned one its end, a centred one loses equal parts at both ends.
struct TableCell {
  Text content;
  Style style;

  TableCell() = default;
  TableCell(Text t, Style s = {}) : content(std::move(t)), style(s) {}
};

struct Row {
  std::vector<TableCell> cells;
  std::uint16_t height = 1;
  std::uint16_t bottom_margin = 0;  // blank rows below it
  Style style;                      // laid over the row's whole width before its cells

  Row() = default;
  Row(std::vector<TableCell> c, Style s = {}) : cells(std::move(c)), style(s) {}
};

using TableState = ScrollState;

struct Table {
  std::vector<Row> rows;
  std::optional<Row> header;
  // One per column; empty means equal shares for as many columns as the widest row has.
  std::vector<Constraint> widths;
  std::uint16_t column_spacing = 1;
  Flex flex = Flex::Start;
  std::optional<Block> block;
  Style style;                // laid over the whole area
  Style row_highlight_style;  // laid over the selected row's whole width
  std::string highlight_symbol;
  HighlightSpacing highlight_spacing = HighlightSpacing::WhenSelected;

  // The column rectangles' x and width within `width` cells (after the highlight column, if any).
  std::vector<Segment> column_segments(std::uint16_t width, bool selection) const;

  // Settles the state as a List does (no rows: no selection, offset 0; selection clamped to the last row;
  // offset moved just enough to show the selected row), then draws the header and the rows from the offset.
  void render(Rect area, Buffer& buf, TableState& state) const;
  void render(Rect area, Buffer& buf) const;
};

}  // namespace velmor::kit
