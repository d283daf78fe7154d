/*
 * Applies one action to a tab: an open modal hears of it first, then the switch changes the views,
 * the inspector or the modal. Errors from the editor and from building a modal are posted as new
 * actions instead of being returned.
 */
#include "tui/tabs_actions.hpp"

#include "actions/action_queue.hpp"
#include "tui/modal_kinds.hpp"

namespace velmor {
namespace {

// The actions whose only effect is to open a modal over the current view.
void open_modal_for(Tab& tab, const AppAction& action) {
  // There are three outcomes: no modal for this action, an error, or a modal. Only the last
  // replaces the modal now open.
  auto modal = tab_modal_for_action(tab, action);
  if (!modal) return;
  if (!modal->ok()) {
    post_action(AppAction::show_error(modal->error().message()));
    return;
  }
  tab.modal = std::move(**modal);
}

}  // namespace

void handle_action(Tab& tab, const AppAction& action, const TabActionContext& context) {
  // Has to come before the switch, which may destroy or replace this modal.
  if (tab.modal) tab.modal->component().on_action(action);
  switch (action.id()) {
    case ActionId::EditInEditor:
      if (Status s = edit_in_editor(tab, context); !s.ok()) post_action(AppAction::show_error(s.error().message()));
      return;
    case ActionId::ShowFuzzySearch: open_fuzzy_search(tab); return;
    case ActionId::ShowSearch: open_search(tab); return;
    case ActionId::ShowInfo: open_info(tab); return;
    // Drops only the modal; a view pushed for a search stays until it is popped.
    case ActionId::CloseTabModal: tab.modal.reset(); return;
    case ActionId::CloseRowInspector: close_inspector(tab); return;
    case ActionId::PushView: {
      const auto& p = action.as<payload::FrameStep>();
      // The action is const, so frame and step are copied and the action stays intact.
      push_view(tab, p.frame, p.step);
      return;
    }
    case ActionId::PopView: pop_view(tab); return;
    case ActionId::SelectRow: select_row(tab, action.as<payload::Index>().index); return;
    case ActionId::ShowExportPicker:
    case ActionId::ExportArrow:
    case ActionId::ExportAvro:
    case ActionId::ExportCsv:
    case ActionId::ExportJson:
    case ActionId::ExportJsonl:
    case ActionId::ExportMarkdown:
    case ActionId::ExportParquet:
    case ActionId::ExportTsv:
    case ActionId::ShowFilter:
    case ActionId::ShowOrder:
    case ActionId::ShowSelect:
    case ActionId::ShowHistogram:
    case ActionId::SetupHistogram:
    case ActionId::ShowScatter:
    case ActionId::SetupScatter:
    case ActionId::ShowRegister:
    case ActionId::ShowCaster: open_modal_for(tab, action); return;
    default: return;  // application-level actions
  }
}

}  // namespace velmor
