/*
 * Connects the tabs to the components they open or draw, by building a component from the tab's
 * data or by passing the call straight on. An action goes through tab_modal_for_action, which
 * tries the clause inputs, then the exports, then the plots and the other popups, and answers
 * nothing when none of them matches. Builders that can fail hand their error back instead of a
 * modal, so the caller can show it.
 */
#include "tui/tabs_extensions.hpp"

#include "misc/sql/catalogue.hpp"
#include "tui/inspector/row_json.hpp"
#include "tui/plots/histogram_plot.hpp"
#include "tui/plots/histogram_setup.hpp"
#include "tui/plots/scatter_plot.hpp"
#include "tui/plots/scatter_setup.hpp"
#include "tui/popups/clause_input/clause_input.hpp"
#include "tui/popups/column_caster/column_caster.hpp"
#include "tui/popups/tab_inputs/go_to_line.hpp"
#include "tui/popups/tab_inputs/register_popup.hpp"
#include "tui/schema/info_panel.hpp"
#include "tui/search/search_bar.hpp"
#include "tui/table.hpp"
#include "tui/tabs_export.hpp"
#include "tui/widgets/logo.hpp"

namespace velmor {

std::unique_ptr<SearchBarComponent> new_search_bar(const TableView& view, bool fuzzy) {
  return std::make_unique<SearchBar>(view.frame, fuzzy ? search::SearchMode::Fuzzy : search::SearchMode::Plain);
}

std::optional<TabModal> new_go_to_line(const TableView&, int digit, std::size_t return_row) {
  return TabModal(TabModalKind::GoToLine, new_go_to_line_input(digit, return_row));
}

std::optional<TabModal> new_info_panel(const Tab& tab) {
  readers::TableOrigin origin = readers::origin::User{};
  // The catalogue is consulted for Table steps alone; for other steps the origin stays User.
  if (const StepDescription& step = current_step(tab); step.kind == StepKind::Table) {
    // The lock is held while `entry` points into the catalogue. The origin is copied out before
    // the block ends, so the panel is built without the lock.
    auto catalogue = sql::lock_catalogue();
    const sql::TableInfo* entry = catalogue->tables().find(step.text);
    if (!entry) return std::nullopt;
    origin = entry->origin;
  }
  auto panel = std::make_unique<InfoPanel>(sql::table_info(current_view(tab).frame, std::move(origin)));
  return TabModal(TabModalKind::InfoPanel, std::move(panel));
}

namespace {

// None tells tab_modal_for_action to go on to the other kinds of modal.
std::optional<ClauseKind> clause_kind_of(ActionId id) {
  switch (id) {
    case ActionId::ShowSelect: return ClauseKind::Select;
    case ActionId::ShowFilter: return ClauseKind::Filter;
    case ActionId::ShowOrder: return ClauseKind::Order;
    default: return std::nullopt;
  }
}

// Column and buckets come from the action; a failure of build_histogram is passed on and no modal
// is made.
Result<TabModal> histogram_modal(const Tab& tab, const payload::Histogram& request) {
  auto plot = build_histogram(current_view(tab).frame, request.column, request.buckets);
  if (!plot.ok()) return std::move(plot).error();
  return TabModal(TabModalKind::HistogramPlot, std::move(*plot));
}

Result<TabModal> scatter_modal(const Tab& tab, const payload::Scatter& request) {
  auto data = scatter_points(current_view(tab).frame, request.x, request.y, request.color_by);
  if (!data.ok()) return std::move(data).error();
  return TabModal(TabModalKind::ScatterPlot, std::make_unique<ScatterPlot>(std::move(*data)));
}

}  // namespace

std::optional<Result<TabModal>> tab_modal_for_action(const Tab& tab, const AppAction& action) {
  if (std::optional<ClauseKind> kind = clause_kind_of(action.id))
    return Result<TabModal>(TabModal(TabModalKind::ClauseInput, new_clause_input(current_view(tab).frame, *kind)));
  if (std::optional<TabModal> modal = export_modal_for_action(tab, action)) return Result<TabModal>(std::move(*modal));
  const engine::Frame& frame = current_view(tab).frame;
  switch (action.id) {
    case ActionId::SetupHistogram:
      return Result<TabModal>(TabModal(TabModalKind::HistogramSetup, std::make_unique<HistogramSetup>(frame)));
    // The payload is read only here, once the id has shown which payload to ask the action for.
    case ActionId::ShowHistogram: return histogram_modal(tab, action.as<payload::Histogram>());
    case ActionId::SetupScatter:
      return Result<TabModal>(TabModal(TabModalKind::ScatterSetup, std::make_unique<ScatterSetup>(frame)));
    case ActionId::ShowScatter: return scatter_modal(tab, action.as<payload::Scatter>());
    case ActionId::ShowRegister:
      return Result<TabModal>(TabModal(TabModalKind::RegisterPopup, new_register_popup(frame)));
    case ActionId::ShowCaster: return Result<TabModal>(TabModal(TabModalKind::ColumnCaster, new_column_caster(frame)));
    default: return std::nullopt;
  }
}

void draw_tab(Tab& tab, kit::Rect area, kit::Frame& frame, bool inactive) { render_tab(tab, area, frame, inactive); }

std::optional<std::vector<std::string>> start_screen_logo(kit::Rect area) { return pick_logo(area); }

void draw_start_screen_logo(kit::Rect area, kit::Frame& frame) { render_logo(area, frame); }

Result<std::optional<std::string>> inspector_row_text(const RowInspector& inspector) {
  // A missing row is not an error: an inspector that is not open on a row, has no frame or finds
  // no value at its index gives an empty optional, while a failing row_text gives an error.
  if (inspector.state != RowInspector::State::OpenOnRow || !inspector.frame) return std::optional<std::string>();
  auto row = row_value(*inspector.frame, inspector.row);
  if (!row) return std::optional<std::string>();
  auto text = row_text(*row, inspector.format);
  if (!text.ok()) return std::move(text).error();
  return std::optional<std::string>(std::move(*text));
}

}  // namespace velmor
