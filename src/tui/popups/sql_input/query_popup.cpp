/*
 * Feeds keys to the SQL input and acts on its outcome: a run request executes the text against the
 * catalogue and the held frame, a close request posts ClosePopup. Results reach the rest of the
 * program as posted actions.
 */
#include "tui/popups/sql_input/query_popup.hpp"

#include "actions/action_queue.hpp"
#include "misc/sql/catalogue.hpp"
#include "tui/popups/inputs/icons.hpp"
#include "tui/popups/sql_input/completion_catalogue.hpp"
#include "tui/popups/sql_input/query_history.hpp"

namespace velmor {

// frame_ is declared before input_, so it already holds the moved frame when completion_setup
// reads it.
QueryPopup::QueryPopup(std::optional<engine::Frame> frame)
    : frame_(std::move(frame)), input_(icon_title(0xF1C0, "SQL"), completion_setup("", frame_, query_history())) {}

void QueryPopup::render(kit::Rect, kit::Frame& frame, bool inactive) { input_.render(frame, inactive); }

bool QueryPopup::handle(const kit::KeyEvent& key) {
  switch (input_.handle(key)) {
    case SqlInput::KeyOutcome::Ignored: return false;
    case SqlInput::KeyOutcome::Consumed: return true;
    case SqlInput::KeyOutcome::Run: run(); return true;
    case SqlInput::KeyOutcome::Close: post_action(AppAction::plain(ActionId::ClosePopup)); return true;
  }
  return true;
}

// The catalogue stays locked until the actions are posted and the history has the query.
void QueryPopup::run() {
  const std::string& text = input_.text();
  sql::CatalogueGuard catalogue = sql::lock_catalogue();
  Result<engine::Frame> result = catalogue->run_query(text, frame_);
  if (!result.ok()) {
    post_action(AppAction::show_status(result.error().message()));
    return;
  }
  // Only the width is tested: a result with columns but no rows still opens a tab.
  if (result->width() == 0) {
    post_action(AppAction::show_status(std::string(empty_query_result_text)));
    return;
  }
  // Reached only on success, so failed statements neither close the popup nor enter the history.
  post_action(AppAction::plain(ActionId::ClosePopup));
  post_action(AppAction::open_query_tab(text, std::move(*result)));
  push_query_history(text);
}

}  // namespace velmor
