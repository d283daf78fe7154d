/*
 * Draws the registered tables as a numbered list beside the details of the highlighted one, or an
 * explanation when there are none. Each frame reads the catalogue once under its lock, taking the
 * names and refreshing the cached details together, then draws from those copies. The view carries
 * the selection and the details from frame to frame.
 */
#include "tui/schema/schema_view.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "tui/kit/buffer.hpp"
#include "tui/kit/layout.hpp"
#include "tui/kit/paragraph.hpp"
#include "tui/kit/table.hpp"
#include "tui/widgets/themed.hpp"

namespace velmor {
namespace {

constexpr const char* NO_TABLES =
    "No data frame found in the backed. Use the 'import' command to import data frames from files.";
constexpr std::uint16_t LIST_WIDTH = 40;

// The names in catalogue order; the cached information follows the entry at the highlighted position.
std::vector<std::string> read_catalogue(SchemaView& view) {
  // Held until the return, because tables and entry are references into the catalogue.
  auto catalogue = sql::lock_catalogue();
  const auto& tables = catalogue->tables();
  // The selection may lie beyond the list when tables have been removed; the cached details then
  // stay as they are.
  if (view.tables.selected && *view.tables.selected < tables.size()) {
    const sql::TableInfo& entry = tables.at_position(*view.tables.selected).second;
    // The details are replaced only when the entry differs, since a new TableInfoView starts at
    // scroll 0 and would undo the user's scrolling on every frame.
    if (!view.info || !same_table_info(view.info->info, entry)) view.info = TableInfoView{entry, 0};
  }
  std::vector<std::string> names;
  names.reserve(tables.size());
  for (const auto& [name, info] : tables) names.push_back(name);
  return names;
}

void render_explanation(kit::Rect area, kit::Frame& frame) {
  frame.render_widget(themed_block(), area);
  kit::Paragraph text{kit::Text(NO_TABLES, current_theme().text())};
  text.wrap = kit::Wrap{true};
  text.alignment = kit::Alignment::Center;
  // A third of the width inside the border, at most 64: an area 100 wide gives 98 / 3 = 32, one
  // 300 wide gives 64.
  std::uint16_t width = std::min<std::uint16_t>(kit::sub_sat(area.width, 2) / 3, 64);
  // The height depends on the wrapping, so the width must be settled first.
  std::uint16_t height = kit::saturate_u16(text.line_count(width));
  // Centres the box; capping its height at the area's keeps the subtraction from going below zero.
  kit::Rect box(std::uint16_t(area.x + (area.width - width) / 2),
                std::uint16_t(area.y + (area.height - std::min(height, area.height)) / 2), width,
                std::min(height, area.height));
  frame.render_widget(text, box);
}

kit::Block tables_block() {
  kit::Block block = titled_block("Tables");
  block.title_alignment = kit::Alignment::Center;
  bool icons = use_nerd_font();
  block.add_title(hint_line({{icons ? "\uf07c " : "Open", "Enter"}, {icons ? "\uf1f8 " : "Unload", "Backspace"}}),
                  kit::TitlePosition::Bottom);
  return block;
}

void render_tables(const std::vector<std::string>& names, kit::ListState& state, kit::Rect area, kit::Frame& frame,
                   bool inactive) {
  std::size_t digits = std::to_string(names.size()).size();
  kit::Table table;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string number = std::to_string(i + 1);
    // Right-aligns the numbers with at least one leading space: among 12 tables, "1" gets two
    // spaces and "12" one, both filling the digits + 1 column.
    number.insert(0, 1 + digits - number.size(), ' ');
    table.rows.push_back(kit::Row({kit::TableCell(kit::Text(number), current_theme().subtext()),
                                   kit::TableCell(kit::Text(names[i]), current_theme().text())}));
  }
  table.widths = {kit::Constraint::length(std::uint32_t(digits + 1)), kit::Constraint::fill(1)};
  table.column_spacing = 1;
  // Without focus the selected row loses its highlight but stays selected in the state.
  if (!inactive) table.row_highlight_style = current_theme().row_highlight();
  table.block = tables_block();
  frame.render_stateful_widget(table, area, state);
}

}  // namespace

void render_schema_view(SchemaView& view, kit::Rect area, kit::Frame& frame, bool inactive) {
  // Clears what an earlier frame or another view left in the area.
  frame.buffer().clear(area);
  // Runs before any drawing, so the list and the details come from the same reading of the
  // catalogue.
  std::vector<std::string> names = read_catalogue(view);
  if (names.empty()) {
    render_explanation(area, frame);
    return;
  }
  auto parts = kit::Layout::horizontal({kit::Constraint::length(LIST_WIDTH), kit::Constraint::fill(1)}).split(area);
  render_tables(names, view.tables, parts[0], frame, inactive);
  // Empty until a row has been selected; the right part then stays blank.
  if (view.info) render_table_info(*view.info, parts[1], frame);
}

}  // namespace velmor
