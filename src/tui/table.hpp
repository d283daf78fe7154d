#pragma once
// The grid of a tab's current view: the tab block with the row-number gutter, the header and the visible rows,
// the status items and the breadcrumb of steps on its bottom border. Drawing also settles the view: the selection is
// clamped and kept in view, the visible row count and width are recorded, Fit falls back to Scroll when the
// columns cannot fit, the horizontal offset is capped, and the widths follow a changed precision setting.
// Only the rows on screen (and in Scroll only the columns that show) are fetched and formatted.

#include <cstddef>
#include <optional>
#include <span>

#include "actions/step.hpp"
#include "engine/frame.hpp"
#include "tui/kit/rect.hpp"
#include "tui/kit/table.hpp"
#include "tui/kit/terminal.hpp"
#include "tui/kit/text.hpp"
#include "tui/misc/table_view.hpp"
#include "tui/tabs.hpp"

namespace velmor {

// Draws one tab into `area`: the grid of its current view in the tab block, the breadcrumb of its steps and the
// status items on the block's bottom border, the row inspector's panel to the right when it is open, and the tab's
// modal last (the search bar in the three rows above the grid, any other over the table side). The selection is
// highlighted unless `inactive` or a modal other than the search bar and go-to-line is open.
void render_tab(Tab& tab, kit::Rect area, kit::Frame& frame, bool inactive);

// Where the parts of a tab go in its area.
struct TabAreas {
  kit::Rect table_side;                 // the area less the inspector panel: where tab modals place themselves
  std::optional<kit::Rect> inspector;   // 30 % of the width, at least 58 columns while the width allows
  std::optional<kit::Rect> search_bar;  // the 3 rows above the grid
  kit::Rect grid_block;                 // the bordered tab block of the grid
};
TabAreas tab_areas(kit::Rect area, bool inspector_open, bool search_bar_open);

// The grid widget of a window of rows: `rows` hold the values of the window's columns (their data types and names in
// `columns`), `widths` their widths; `first_column` and `first_row` are the window's absolute indexes (they pick the
// header and stripe colours); `precision` formats the floats. `first_column_cut` cells of the first column are
// scrolled off to the left (the column is that much narrower, its texts drawn as if cut by the screen's edge).
kit::Table build_grid(std::span<const std::vector<engine::Value>> rows, std::span<const engine::Column> columns,
                      std::span<const std::uint16_t> widths, std::uint16_t spacing, std::size_t first_column,
                      std::size_t first_row, Precision precision, bool striped = true, bool show_header = true,
                      std::uint16_t first_column_cut = 0);

// The tab block over `area` with the grid of `view` inside and, on its bottom border, the breadcrumb of `steps`
// (base step first) and the status items. `highlight`: the selected row is highlighted in the grid and the gutter.
void render_table_block(TableView& view, std::span<const StepDescription> steps, kit::Rect area, kit::Frame& frame,
                        bool highlight);

// The row inspector's panel: cleared; with a text, a block titled "Row n" (centred) with its key hints on the bottom
// border and the text from line `scroll` on, not wrapped. Settles `max_scroll` (the text and two blank lines may
// scroll into view) and caps `scroll` at it. Without a text the panel stays blank.
void render_inspector_panel(kit::Rect area, kit::Frame& frame, std::size_t row, const kit::Text* text,
                            std::size_t& scroll, std::size_t& max_scroll);

}  // namespace velmor
