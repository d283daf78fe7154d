/*
 * Draws a table's statistics as two stacked blocks and supplies the size formatting and equality
 * check that go with them. `render_table_info` splits the area, draws the fixed box, clamps the
 * scroll offset and then hands the rest to `render_statistics`, which builds rows just for the
 * visible columns. `same_table_info` compares two sets of statistics in full, down to each
 * column's minimum and maximum, so a holder of a copy can tell whether it is out of date.
 */
#include "tui/schema/table_info.hpp"

#include <fmt/format.h>

#include <cmath>
#include <variant>

#include "config/settings.hpp"
#include "tui/kit/buffer.hpp"
#include "tui/kit/layout.hpp"
#include "tui/kit/table.hpp"
#include "tui/misc/any_value_formatter.hpp"
#include "tui/widgets/themed.hpp"

namespace velmor {
namespace {

// The lower corners are tees, so the box's bottom edge doubles as the top edge of the statistics
// block, which draws none of its own.
constexpr kit::BorderSet INFO_BORDERS = {"╭", "╮", "├", "┤", "│", "│", "─", "─"};

// `std::visit` needs an overload for every alternative, so a new kind of origin fails to compile
// until it gets a text here.
std::string origin_text(const readers::TableOrigin& origin) {
  struct Text {
    std::string operator()(const readers::origin::File& f) const { return f.path; }
    std::string operator()(const readers::origin::Url& u) const { return u.url; }
    std::string operator()(const readers::origin::Stdin&) const { return "Stdin"; }
    std::string operator()(const readers::origin::User&) const { return "User"; }
  };
  return std::visit(Text{}, origin);
}

kit::Row info_row(std::size_t i, const char* label, std::string value) {
  return kit::Row({kit::TableCell(kit::Text(label), current_theme().table_headers(i)),
                   kit::TableCell(kit::Text(value), current_theme().text())});
}

void render_info_box(const sql::TableInfo& info, kit::Rect area, kit::Frame& frame) {
  kit::Table table;
  table.rows = {info_row(0, "Path", origin_text(info.origin)),
                info_row(1, "Shape", fmt::format("{} x {}", info.height, info.width)),
                info_row(2, "Total Estimated Memory", format_size(info.total_est_size)),
                info_row(3, "Total Null Count", std::to_string(info.total_null))};
  // The longest label, "Total Estimated Memory", has 22 characters and just fits under this cap;
  // the values take the remaining width.
  table.widths = {kit::Constraint::max(23), kit::Constraint::fill(1)};
  table.column_spacing = 1;
  kit::Block box = titled_block("Info");
  box.border_set = INFO_BORDERS;
  box.title_alignment = kit::Alignment::Center;
  table.block = std::move(box);
  frame.render_widget(table, area);
}

// The cells must follow the order of `HEADERS` in `render_statistics`. `i` is the column's
// position in the schema, not its line on screen, so a column keeps its row style while the list
// scrolls.
kit::Row column_row(std::size_t i, const std::string& name, const sql::ColumnInfo& column, CellFormatter& formatter) {
  std::string min(formatter.format_value(column.min));
  std::string max(formatter.format_value(column.max));
  return kit::Row({kit::TableCell(kit::Text(name)), kit::TableCell(kit::Text(column.dtype.name())),
                   kit::TableCell(kit::Text(format_size(column.est_size))),
                   kit::TableCell(kit::Text(std::to_string(column.null_count))), kit::TableCell(kit::Text(min)),
                   kit::TableCell(kit::Text(max))},
                  current_theme().rows(i));
}

void render_statistics(const TableInfoView& view, std::size_t rows, kit::Rect area, kit::Frame& frame) {
  static const char* const HEADERS[] = {"Name", "Type", "Estimated Size", "Null Count", "Min", "Max"};
  kit::Table table;
  std::vector<kit::TableCell> header;
  for (std::size_t i = 0; i < 6; ++i) header.emplace_back(kit::Text(HEADERS[i]), current_theme().table_headers(i));
  table.header = kit::Row(std::move(header), current_theme().table_header());
  CellFormatter formatter(current_precision());
  const auto& columns = view.info.schema;
  for (std::size_t i = view.scroll; i < columns.size() && i < view.scroll + rows; ++i)
    table.rows.push_back(column_row(i, columns.at_position(i).first, columns.at_position(i).second, formatter));
  table.widths.assign(6, kit::Constraint::fill(1));
  table.column_spacing = 1;
  kit::Block box = themed_block();
  box.borders = kit::Borders(kit::Borders::LEFT | kit::Borders::RIGHT | kit::Borders::BOTTOM);
  box.add_title(hint_line({{use_nerd_font() ? "\uf07d" : "Scroll", "Shift+↓↑/JK"}}), kit::TitlePosition::Bottom);
  table.block = std::move(box);
  frame.render_widget(table, area);
}

// Under IEEE rules a NaN differs from itself, so a plain comparison of doubles could make
// unchanged statistics look changed. Two NaNs still need the same dtype to count as equal.
bool same_value(const engine::Value& a, const engine::Value& b) {
  const double* x = std::get_if<double>(&a.payload());
  const double* y = std::get_if<double>(&b.payload());
  if (x && y && std::isnan(*x) && std::isnan(*y)) return a.dtype() == b.dtype();
  return a == b;
}

bool same_column(const sql::ColumnInfo& a, const sql::ColumnInfo& b) {
  return a.dtype == b.dtype && a.est_size == b.est_size && a.null_count == b.null_count && same_value(a.min, b.min) &&
         same_value(a.max, b.max);
}

}  // namespace

void render_table_info(TableInfoView& view, kit::Rect area, kit::Frame& frame) {
  // Six lines are the four rows of the info box plus its two borders.
  auto parts = kit::Layout::vertical({kit::Constraint::length(6), kit::Constraint::fill(1)}).split(area);
  frame.buffer().clear(parts[0]);
  frame.buffer().clear(parts[1]);
  render_info_box(view.info, parts[0], frame);
  // The header line and the bottom border take two lines. The test keeps the unsigned subtraction
  // from wrapping in a tiny area.
  std::size_t visible = parts[1].height > 2 ? parts[1].height - 2u : 0;
  std::size_t n = view.info.schema.size();
  // With 10 columns and 5 visible rows the offset stops at 5, so an offset of 6 comes back as 5;
  // when everything fits it becomes 0. This has to precede the drawing, which starts at
  // `view.scroll`.
  view.scroll = std::min(view.scroll, n > visible ? n - visible : 0);
  render_statistics(view, visible, parts[1], frame);
}

std::string format_size(std::uint64_t bytes) {
  static const char* const UNITS[] = {" KB", " MB", " GB", " TB", " PB"};
  if (bytes < 1024) return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  // `limit` is the size at which the next unit begins. For 3 GiB the value goes 3145728 KB, 3072
  // MB, 3 GB, and the loop stops below 2^40. The exact byte count picks the unit, not the rounded
  // value, so 1048575 bytes give "1024.00 KB". Beyond PB the number just grows.
  for (std::uint64_t limit = std::uint64_t(1) << 20; unit < 4 && bytes >= limit; limit <<= 10) {
    value /= 1024;
    ++unit;
  }
  return fmt::format("{:.2f}{}", value, UNITS[unit]);
}

bool same_table_info(const sql::TableInfo& a, const sql::TableInfo& b) {
  if (a.origin != b.origin || a.height != b.height || a.width != b.width || a.total_null != b.total_null ||
      a.total_est_size != b.total_est_size || a.schema.size() != b.schema.size())
    return false;
  // The sizes are equal by now, so each position exists in both schemas. Columns are compared by
  // position, so the same columns in another order count as different.
  for (std::size_t i = 0; i < a.schema.size(); ++i) {
    const auto& [name_a, column_a] = a.schema.at_position(i);
    const auto& [name_b, column_b] = b.schema.at_position(i);
    if (name_a != name_b || !same_column(column_a, column_b)) return false;
  }
  return true;
}

}  // namespace velmor
