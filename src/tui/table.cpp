/*
 * Draws one tab: the table with its row-number gutter and bottom line, the row inspector beside it
 * and the tab's modal on top. Drawing also updates the view: render_table_block stores the visible
 * size, settles widths and scroll offset against it, and only then draws. Gutter, grid and
 * highlight therefore work from the same window of rows. The columns are either fitted into the
 * area or scrolled sideways; both ways read just that window from the engine and turn it into a
 * table widget through build_grid.
 */
#include "tui/table.hpp"

#include <algorithm>

#include "config/settings.hpp"
#include "tui/inspector/row_json.hpp"
#include "tui/kit/buffer.hpp"
#include "tui/kit/layout.hpp"
#include "tui/kit/list.hpp"
#include "tui/kit/paragraph.hpp"
#include "tui/kit/unicode.hpp"
#include "tui/misc/any_value_formatter.hpp"
#include "tui/misc/width_calculators.hpp"
#include "tui/widgets/breadcrumb.hpp"
#include "tui/widgets/status_bar.hpp"
#include "tui/widgets/themed.hpp"
#include "util/unicode.hpp"

namespace velmor {

using kit::Rect;

namespace {

constexpr std::uint16_t INSPECTOR_MIN_WIDTH = 58;
constexpr std::uint16_t SEARCH_BAR_HEIGHT = 3;

// Subtraction that stops at zero, where unsigned values would wrap to a huge number on small areas
// and empty tables.
std::size_t sub_floor(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

// A null is not a number even in a numeric column, so its cell is aligned left.
bool is_number(const engine::Value& v) { return !v.is_null() && v.dtype().is_numeric(); }

// The cell text cut to its column, whose first `cut` cells are scrolled off to the left: a long text is never copied
// whole into the widget, and a column scrolled far into needs no canvas wider than the screen. A right-aligned text
// keeps its end anyway; a left-aligned one loses its first `cut` cells (a wide cluster cut in two shows as a blank,
// as the toolkit draws it). A text of no more bytes than cells needs no cut: no cluster is wider than its bytes.
kit::TableCell cell(std::string_view text, std::uint16_t width, bool right, std::uint16_t cut = 0) {
  // The text may end up as a view into this string, which therefore has to live as long as the
  // text is used.
  std::string padded;
  // The scan is skipped when nothing can be cut; false then only means that nobody looked, and no
  // branch below depends on it.
  bool ascii = (cut > 0 || text.size() > width) && unicode::is_ascii(text);
  if (cut > 0 && !right) {
    // A text of no more bytes than the cut has no more cells either, so it is gone without being
    // measured.
    std::size_t cells = text.size() > cut ? (ascii ? text.size() : kit::display_width(text)) : 0;
    if (cells <= cut) {
      text = {};
    } else if (ascii) {
      text = text.substr(cut);
    } else {
      // Keeps the end of the text. A two-cell cluster followed by "abc" has 5 cells; with a cut of
      // 1, 4 are wanted but only "abc" fits, so one blank is put in front to keep the letters in
      // their places.
      text = kit::truncate_to_width(text, cells - cut, true);
      std::size_t lost = cells - cut - kit::display_width(text);
      if (lost > 0) text = padded.append(lost, ' ').append(text);
    }
  }
  // This is also what cuts a right-aligned text: "12345678" in a column of 10 with a cut of 4 has
  // 6 cells left and keeps "345678".
  width = kit::sub_sat(width, cut);
  if (text.size() > width) {
    if (ascii) {
      text = right ? text.substr(text.size() - width) : text.substr(0, width);
    } else {
      text = kit::truncate_to_width(text, width, right);
    }
  }
  kit::Line line{kit::Span(text)};
  if (right) line.align(kit::Alignment::Right);
  return kit::TableCell(kit::Text(std::move(line)));
}

// Selection kept in range and in view; no empty rows below the last one when there are enough rows to fill the grid.
void settle_rows(TableView& v) {
  std::size_t rows = v.row_count();
  std::size_t shown = v.rendered_rows;
  if (v.selected_row) {
    // In an empty table the selection becomes row 0 rather than none.
    std::size_t s = std::min(*v.selected_row, sub_floor(rows, 1));
    v.selected_row = s;
    // The smallest offset that still shows the selection on the last line. With 10 rows shown and
    // row 25 selected it is 16: an offset of 5 rises to 16, 30 falls to 25, and 20 stays.
    std::size_t lo = sub_floor(s, sub_floor(shown, 1));
    v.offset = v.offset < lo ? lo : std::min(v.offset, s);
  }
  // With 30 rows and 10 shown the offset is at most 20. This can only lower it, and the selection
  // stays in view because it is at most the last row.
  v.offset = std::min(v.offset, sub_floor(rows, shown));
}

// The widths and starts agree with the frame (a replaced frame of another shape is measured again).
void settle_widths(TableView& v) {
  // The starts hold one entry more than there are columns; render_scrolled reads the last as the
  // total width.
  if (!refresh_widths(v) && v.widths.size() == v.column_count() && v.column_starts.size() == v.column_count() + 1)
    return;
  // The starts are rebuilt even when the widths are kept, since refreshed widths move every column
  // after them.
  if (v.widths.size() != v.column_count()) v.widths = column_widths(v.frame, v.recorded_precision);
  v.column_starts = column_starts(v.widths, v.column_spacing);
}

// The index counts from the first visible row, because the gutter and the grid are given only the
// rows of the window.
std::optional<std::size_t> highlighted(const TableView& v, bool highlight) {
  if (!highlight || !v.selected_row || *v.selected_row < v.offset) return std::nullopt;
  return *v.selected_row - v.offset;
}

// settle_rows has to run first: it keeps the offset within the row count, without which the
// subtraction could wrap.
std::size_t window_rows(const TableView& v) { return std::min(v.row_count(), v.offset + v.rendered_rows) - v.offset; }

// Each number is padded to `digits` with two blanks on either side, the 4 extra cells
// render_table_block reserves. With 4 digits, row index 41 gives two blanks, "  42" and two
// blanks.
void render_gutter(const TableView& v, std::uint16_t digits, Rect rows_area, kit::Buffer& buf, bool highlight) {
  std::vector<kit::ListItem> items;
  std::size_t end = v.offset + window_rows(v);
  for (std::size_t r = v.offset; r < end; ++r) {
    std::string number = std::to_string(r + 1);
    std::string text = "  " + std::string(sub_floor(digits, number.size()), ' ') + number + "  ";
    items.emplace_back(kit::Text(kit::Line(kit::Span(std::move(text)))), current_theme().gutter(r));
  }
  kit::List list(std::move(items));
  list.highlight_style = current_theme().row_highlight();
  kit::ListState state;
  state.selected = highlighted(v, highlight);
  list.render(rows_area, buf, state);
}

// The grid of columns [first, last] of the visible rows, the first `cut` cells of the first column scrolled off;
// none when the engine could not give the window.
std::optional<kit::Table> window_grid(const TableView& v, std::size_t first, std::size_t last, std::uint16_t cut = 0) {
  std::vector<std::size_t> columns;
  for (std::size_t c = first; c <= last; ++c) columns.push_back(c);
  auto rows = v.frame.row_window(v.offset, window_rows(v), columns);
  if (!rows.ok()) return std::nullopt;
  // Schema, widths and fetched values all start at `first`, so one index fits all three in
  // build_grid.
  std::span<const engine::Column> schema(v.frame.schema().data() + first, last - first + 1);
  std::vector<std::uint16_t> widths(v.widths.begin() + std::ptrdiff_t(first),
                                    v.widths.begin() + std::ptrdiff_t(last) + 1);
  // A grid wider than a canvas can be loses the end of its last column, which lies beyond the screen.
  std::size_t total = std::size_t(v.column_spacing) * (widths.size() - 1) - cut;
  // For a single column the sum starts at minus the cut and wraps; adding a width of at least the
  // cut brings it back to the true value.
  for (auto w : widths) total += w;
  // A total of 70000 is 4465 too many, and the last column gives them up.
  if (total > 0xFFFF) widths.back() = kit::sub_sat(widths.back(), kit::saturate_u16(total - 0xFFFF));
  return build_grid(*rows, schema, widths, v.column_spacing, first, v.offset, v.recorded_precision, v.striped,
                    v.show_header, cut);
}

// The index of the greatest start at or before `x`, capped at the last column.
std::size_t column_at(const std::vector<std::size_t>& starts, std::size_t x, std::size_t columns) {
  // The first start beyond x is one past the column wanted. With starts 0, 11 and 16 for two
  // columns, x = 11 gives column 1; x = 20 gives 2, which the cap turns into 1.
  auto it = std::upper_bound(starts.begin(), starts.end(), x);
  std::size_t k = it == starts.begin() ? 0 : std::size_t(it - starts.begin()) - 1;
  // Needs at least one column, or the cap itself wraps; render_scrolled returns early without any.
  return std::min(k, columns - 1);
}

void render_scrolled(TableView& v, Rect area, kit::Buffer& buf, bool highlight) {
  std::size_t n = v.column_count();
  if (n == 0) return;
  const auto& starts = v.column_starts;
  std::size_t total = starts[n];
  std::size_t& x = v.layout.horizontal_offset;
  // x refers to the view's own offset, so the clamp lasts beyond this frame. A total of 200 on 80
  // cells allows at most 120; a table narrower than the area allows 0.
  x = std::min(x, std::max<std::size_t>(total, area.width) - area.width);
  std::size_t first = column_at(starts, x, n);
  // x + area.width is the first cell past the screen. A column starting exactly there is included
  // too, but falls outside the canvas.
  std::size_t last = column_at(starts, x + area.width, n);
  // The first visible column is cut where the screen begins, so the canvas starts at the offset and is no wider than
  // the visible columns; only the screen's window of it is held in memory.
  auto cut = kit::saturate_u16(x - starts[first]);
  auto grid = window_grid(v, first, last, cut);
  if (!grid) return;
  // The table is laid out over the full width of its columns although the buffer is only as wide
  // as the screen, so the last column is cut at the edge instead of being squeezed into what
  // remains.
  auto canvas_width = kit::saturate_u16(std::max<std::size_t>(starts[last + 1] - x, area.width));
  kit::Buffer canvas(Rect(0, 0, area.width, area.height));
  kit::TableState state{highlighted(v, highlight), 0};
  grid->render(Rect(0, 0, canvas_width, area.height), canvas, state);
  buf.copy_from(canvas, kit::Position{0, 0}, area);
}

void render_fitted(TableView& v, Rect area, kit::Buffer& buf, bool highlight) {
  if (v.column_count() == 0) return;
  auto grid = window_grid(v, 0, v.column_count() - 1);
  if (!grid) return;
  kit::TableState state{highlighted(v, highlight), 0};
  grid->render(area, buf, state);
}

void render_columns(TableView& v, Rect area, kit::Buffer& buf, bool highlight) {
  std::size_t n = v.column_count();
  // The least a fitted grid can do with: one cell per column plus the spacing. 30 columns with a
  // spacing of 1 need 59 cells.
  std::size_t needed = std::min<std::size_t>(n + std::size_t(v.column_spacing) * sub_floor(n, 1), 0xFFFF);
  // The switch is stored in the view, and nothing in this function returns to fitting when the
  // area grows again.
  if (n >= 1 && area.width < needed && v.layout.is_fit()) v.layout = ColumnLayout::scroll(0);
  if (v.layout.is_fit()) {
    render_fitted(v, area, buf, highlight);
  } else {
    render_scrolled(v, area, buf, highlight);
  }
}

void render_bottom_line(const TableView& v, std::span<const StepDescription> steps, Rect line, kit::Buffer& buf) {
  bool nerd = use_nerd_font();
  auto items = grid_status_items(v.selected_row, v.row_count(), v.column_count(), !v.gutter_width, nerd);
  // The status items take their part of the line first; the breadcrumb has to make do with the
  // rest.
  Rect crumbs = render_status_items(items, line, buf);
  breadcrumb_line(steps, crumbs.width, nerd).render(crumbs, buf);
}

// The inspector's themed lines of its row in its format; none without a row.
std::optional<kit::Text> inspector_text(const RowInspector& inspector) {
  if (inspector.state != RowInspector::State::OpenOnRow || !inspector.frame) return std::nullopt;
  auto row = row_value(*inspector.frame, inspector.row);
  if (!row) return std::nullopt;
  return styled_spans(document_lines(any_value_to_json(*row), inspector.format));
}

// Under any other modal the grid and the gutter are drawn without the selected row's highlight.
bool keeps_highlight(const std::optional<TabModal>& modal) {
  return !modal || modal->kind() == TabModalKind::SearchBar || modal->kind() == TabModalKind::GoToLine;
}

}  // namespace

void render_tab(Tab& tab, Rect area, kit::Frame& frame, bool inactive) {
  // Comes before the layout, which depends on whether the inspector is open, and before its text
  // is made.
  sync_inspector(tab);
  bool search_bar = tab.modal && tab.modal->kind() == TabModalKind::SearchBar;
  TabAreas areas = tab_areas(area, tab.inspector.is_open(), search_bar);
  std::vector<StepDescription> steps{tab.base_step};
  steps.insert(steps.end(), tab.pushed_steps.begin(), tab.pushed_steps.end());
  render_table_block(current_view(tab), steps, areas.grid_block, frame, !inactive && keeps_highlight(tab.modal));
  if (areas.inspector) {
    auto text = inspector_text(tab.inspector);
    // Without text the panel gets a null pointer and is left cleared.
    render_inspector_panel(*areas.inspector, frame, tab.inspector.row, text ? &*text : nullptr, tab.inspector.scroll,
                           tab.inspector.max_scroll);
  }
  if (!tab.modal) return;
  // Drawn last, so that it lies over the grid. The search bar's area is set whenever the same flag
  // was passed to tab_areas, so it can be read without a test.
  tab.modal->component().render(search_bar ? *areas.search_bar : areas.table_side, frame, inactive);
}

TabAreas tab_areas(Rect area, bool inspector_open, bool search_bar_open) {
  TabAreas out;
  out.table_side = area;
  if (inspector_open) {
    // The inspector gets what 70 percent leaves, but at least its minimum: 60 of 200 cells, 58 of
    // 120 instead of 36, and all 40 of 40, where the table side is left with no width.
    std::uint16_t panel = std::uint16_t(area.width - area.width * 70 / 100);
    panel = std::max(panel, std::min(INSPECTOR_MIN_WIDTH, area.width));
    out.table_side = Rect(area.x, area.y, std::uint16_t(area.width - panel), area.height);
    out.inspector = Rect(out.table_side.right(), area.y, panel, area.height);
  }
  out.grid_block = out.table_side;
  if (search_bar_open) {
    // In an area lower than the bar, the bar takes all of it and the grid gets height 0.
    std::uint16_t bar = std::min(SEARCH_BAR_HEIGHT, out.table_side.height);
    out.search_bar = Rect(out.table_side.x, out.table_side.y, out.table_side.width, bar);
    out.grid_block = Rect(out.table_side.x, std::uint16_t(out.table_side.y + bar), out.table_side.width,
                          std::uint16_t(out.table_side.height - bar));
  }
  return out;
}

kit::Table build_grid(std::span<const std::vector<engine::Value>> rows, std::span<const engine::Column> columns,
                      std::span<const std::uint16_t> widths, std::uint16_t spacing, std::size_t first_column,
                      std::size_t first_row, Precision precision, bool striped, bool show_header,
                      std::uint16_t first_column_cut) {
  kit::Table t;
  t.style = current_theme().text();
  t.row_highlight_style = current_theme().row_highlight();
  t.column_spacing = spacing;
  for (std::size_t j = 0; j < widths.size(); ++j)
    t.widths.push_back(kit::Constraint::length(j == 0 ? kit::sub_sat(widths[0], first_column_cut) : widths[j]));
  // Header and cells lose the same cells as the first width constraint; a different cut in one of
  // them would shift it against the others.
  auto cut_of = [&](std::size_t j) { return j == 0 ? first_column_cut : std::uint16_t(0); };
  if (show_header) {
    std::vector<kit::TableCell> header;
    for (std::size_t j = 0; j < columns.size(); ++j) {
      auto c = cell(columns[j].name, widths[j], columns[j].dtype.is_numeric(), cut_of(j));
      // Styled by the column's index in the whole table, so a header keeps its style while the
      // columns scroll.
      c.style = current_theme().table_headers(first_column + j);
      header.push_back(std::move(c));
    }
    t.header = kit::Row(std::move(header), current_theme().table_header());
  }
  CellFormatter formatter(precision);
  t.rows.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::vector<kit::TableCell> cells;
    cells.reserve(columns.size());
    for (std::size_t j = 0; j < columns.size() && j < rows[i].size(); ++j)
      cells.push_back(cell(formatter.format_value(rows[i][j]), widths[j], is_number(rows[i][j]), cut_of(j)));
    // Stripes follow the row's index in the table and move with it while scrolling; without
    // stripes every row takes the style of row 0.
    t.rows.emplace_back(std::move(cells), current_theme().rows(striped ? first_row + i : 0));
  }
  return t;
}

void render_table_block(TableView& view, std::span<const StepDescription> steps, Rect area, kit::Frame& frame,
                        bool highlight) {
  kit::Buffer& buf = frame.buffer();
  if (show_table_row_numbers()) {
    view.gutter_width = gutter_digits(view.row_count());
  } else {
    view.gutter_width.reset();
  }
  themed_block().render(area, buf);
  Rect inner = area.inner(kit::Margin{1, 1});
  // One line goes to the header. The visible size has to be stored before settle_rows, which
  // places the offset by it.
  view.rendered_rows = sub_floor(inner.height, 1);
  view.available_width = inner.width;
  settle_widths(view);
  settle_rows(view);
  Rect table = inner;
  if (view.gutter_width) {
    // The 4 cells are the blanks around each number in render_gutter. On a very narrow area the
    // gutter takes the whole width and the table gets none.
    std::uint16_t gutter = std::min<std::uint16_t>(kit::add_sat(*view.gutter_width, 4), inner.width);
    // Starts one line down, level with the first row below the header.
    Rect rows_area(inner.x, kit::add_sat(inner.y, 1), gutter, kit::sub_sat(inner.height, 1));
    render_gutter(view, *view.gutter_width, rows_area, buf, highlight);
    table = Rect(std::uint16_t(inner.x + gutter), inner.y, std::uint16_t(inner.width - gutter), inner.height);
  }
  render_columns(view, table, buf, highlight);
  // Written over the bottom border between its corners, hence after the block; a width above 2
  // leaves at least one cell for it.
  if (area.height > 0 && area.width > 2)
    render_bottom_line(
        view, steps,
        Rect(std::uint16_t(area.x + 1), std::uint16_t(area.bottom() - 1), std::uint16_t(area.width - 2), 1), buf);
}

void render_inspector_panel(Rect area, kit::Frame& frame, std::size_t row, const kit::Text* text, std::size_t& scroll,
                            std::size_t& max_scroll) {
  kit::Buffer& buf = frame.buffer();
  buf.clear(area);
  // The scroll values are left as they were, since there is no text to measure.
  if (!text) return;
  bool nerd = use_nerd_font();
  kit::Block block = titled_block("Row " + std::to_string(row + 1));
  block.title_alignment = kit::Alignment::Center;
  block.add_title(hint_line({{nerd ? "\uf07d" : "Scroll", "Shift+\u2193\u2191/JK"},
                             {nerd ? "\uf0c5 " : "Copy", "C"},
                             {nerd ? "\ue60b " : "Format", "F"}}),
                  kit::TitlePosition::Bottom);
  // Two blank lines may be scrolled in below the text: 40 lines in an area of height 22, of which
  // the borders take 2, give a maximum of 22.
  max_scroll = sub_floor(text->height() + 2, sub_floor(area.height, 2));
  // The caller's value is clamped, so moving to a row with a shorter text pulls the scroll back.
  scroll = std::min(scroll, max_scroll);
  kit::Paragraph p(*text);
  p.block = std::move(block);
  p.scroll_y = kit::saturate_u16(scroll);
  p.render(area, buf);
}

}  // namespace velmor
