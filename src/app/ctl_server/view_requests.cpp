// The requests that read the tabs: their stacks of views, a row to select and a page of rows.

#include <algorithm>

#include "actions/action_queue.hpp"
#include "app/ctl_server/handlers.hpp"
#include "writers/json_writer.hpp"

namespace velmor::ctl_server {
namespace {

// Copies what a reply needs out of the view, so the result keeps no reference to the tab. Columns
// stay in the frame's order.
ctl::ViewInfo view_info(const TableView& view, const StepDescription& step) {
  ctl::ViewInfo info;
  for (const auto& column : view.frame.schema()) info.schema.push_back({column.name, column.dtype});
  info.offset = view.offset;
  info.rendered_rows = view.rendered_rows;
  info.description = {std::string(step_kind_label(step.kind)), step.text};
  return info;
}

ctl::TabInfo tab_info(const Tab& tab) {
  ctl::TabInfo info;
  info.table_stack.push_back(view_info(tab.base, tab.base_step));
  // Views and steps pair up by index, and the shorter list sets the count so neither is read past
  // its end: 3 pushed views with 2 steps give 2 entries after the base.
  std::size_t pushed = std::min(tab.pushed.size(), tab.pushed_steps.size());
  for (std::size_t i = 0; i < pushed; ++i) info.table_stack.push_back(view_info(tab.pushed[i], tab.pushed_steps[i]));
  return info;
}

Result<ctl::RowsPage> read_rows(const TabsState& state, std::optional<std::uint64_t> offset,
                                std::optional<std::uint64_t> count) {
  const TableView* view = current_view_of(state);
  if (!view) return Error(std::string(no_tab_text));
  ctl::RowsPage page;
  // A request with neither offset nor count gets the rows now on screen. The offset is reported as
  // asked, even past the end: 500 on a 20-row view gives offset 500, total 20.
  page.offset = offset.value_or(view->offset);
  page.total = view->row_count();
  // Offsets and counts of any size are clipped to the view's rows, never added up past the largest number.
  auto text = writers::json_rows_text(view->frame, page.offset, count.value_or(view->rendered_rows));
  if (!text.ok()) return std::move(text).error();
  page.rows = std::move(*text);
  return page;
}

}  // namespace

// The pointer leads into `state`, so it must not be kept once the tabs change.
const TableView* current_view_of(const TabsState& state) {
  const Tab* tab = selected_tab(state);
  return tab ? &current_view(*tab) : nullptr;
}

std::vector<ctl::TabInfo> tab_infos(const TabsState& state) {
  std::vector<ctl::TabInfo> infos;
  infos.reserve(state.tabs.size());
  for (const Tab& tab : state.tabs) infos.push_back(tab_info(tab));
  return infos;
}

// Rows count from zero: with 10 rows, 9 is queued and 10 gives none without posting. An empty view
// refuses every row.
std::optional<std::uint64_t> row_to_select(const TabsState& state, std::uint64_t row) {
  const TableView* view = current_view_of(state);
  if (!view || row >= view->row_count()) return std::nullopt;
  post_action(AppAction::select_row(static_cast<std::size_t>(row)));
  return row;
}

// A missing tab and a failed read both arrive here as an error and become one Failure text.
ctl::Outcome<ctl::RowsPage> rows_page(const TabsState& state, std::optional<std::uint64_t> offset,
                                      std::optional<std::uint64_t> count) {
  auto page = read_rows(state, offset, count);
  if (!page.ok()) return ctl::Failure{"Reading rows failed: " + page.error().alternate()};
  return std::move(*page);
}

}  // namespace velmor::ctl_server
