/*
 * Connects the shared SQL input to one kind of clause: the input edits and completes the text, and
 * its outcome decides whether the clause is run or the modal closed.
 */
#include "tui/popups/clause_input/clause_input.hpp"

#include "actions/action_queue.hpp"
#include "tui/popups/sql_input/completion_catalogue.hpp"

namespace velmor {

// `input_` is built from `frame_`, so `frame_` must stay declared before it in the class.
ClauseInput::ClauseInput(engine::Frame frame, ClauseKind kind)
    : frame_(std::move(frame)),
      kind_(kind),
      input_(std::string(clause_template(kind).title),
             completion_setup(std::string(clause_template(kind).prefix), std::optional<engine::Frame>(frame_))) {}

void ClauseInput::render(kit::Rect, kit::Frame& frame, bool inactive) { input_.render(frame, inactive); }

bool ClauseInput::handle(const kit::KeyEvent& key) {
  switch (input_.handle(key)) {
    case SqlInput::KeyOutcome::Ignored: return false;
    case SqlInput::KeyOutcome::Consumed: return true;
    // No close is posted here because `apply_clause` posts it itself, whether the clause succeeds
    // or fails.
    case SqlInput::KeyOutcome::Run: apply_clause(kind_, input_.text(), frame_); return true;
    case SqlInput::KeyOutcome::Close: post_action(AppAction::plain(ActionId::CloseTabModal)); return true;
  }
  return true;
}

std::unique_ptr<ClauseInput> new_clause_input(engine::Frame frame, ClauseKind kind) {
  return std::make_unique<ClauseInput>(std::move(frame), kind);
}

}  // namespace velmor
