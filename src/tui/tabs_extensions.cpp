#include "tui/tabs_extensions.hpp"

#include "tui/popups/clause_input/clause_input.hpp"
#include "tui/table.hpp"
#include "tui/widgets/logo.hpp"

namespace velmor {

std::unique_ptr<SearchBarComponent> new_search_bar(const TableView&, bool) { return nullptr; }

std::optional<TabModal> new_go_to_line(const TableView&, int, std::size_t) { return std::nullopt; }

std::optional<TabModal> new_info_panel(const Tab&) { return std::nullopt; }

namespace {

std::optional<ClauseKind> clause_kind_of(ActionId id) {
  switch (id) {
    case ActionId::ShowSelect: return ClauseKind::Select;
    case ActionId::ShowFilter: return ClauseKind::Filter;
    case ActionId::ShowOrder: return ClauseKind::Order;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<Result<TabModal>> tab_modal_for_action(const Tab& tab, const AppAction& action) {
  if (std::optional<ClauseKind> kind = clause_kind_of(action.id))
    return Result<TabModal>(TabModal(TabModalKind::ClauseInput, new_clause_input(current_view(tab).frame, *kind)));
  return std::nullopt;
}

void draw_tab(Tab& tab, kit::Rect area, kit::Frame& frame, bool inactive) { render_tab(tab, area, frame, inactive); }

std::optional<std::vector<std::string>> start_screen_logo(kit::Rect area) { return pick_logo(area); }

void draw_start_screen_logo(kit::Rect area, kit::Frame& frame) { render_logo(area, frame); }

Result<std::optional<std::string>> inspector_row_text(const RowInspector&) { return std::optional<std::string>(); }

}  // namespace velmor
