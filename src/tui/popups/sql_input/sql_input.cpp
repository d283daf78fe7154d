/*
 * Couples a text input to a completion list. A key the text input declines is mapped to a list key
 * and passed to the completion, whose outcome either edits the text or tells the owner to run or
 * close. Both key handling and drawing refresh the list first, so they work from the current text
 * and cursor.
 */
#include "tui/popups/sql_input/sql_input.hpp"

#include "tui/popups/inputs/input_list_box.hpp"
#include "tui/popups/sql_input/completion_catalogue.hpp"

namespace velmor {

std::optional<sql_completion::ListKey> list_key(const kit::KeyEvent& key) {
  using K = kit::KeyCode::Kind;
  using sql_completion::ListKey;
  constexpr auto ctrl = kit::KeyModifiers::CONTROL;
  if (key.is(K::Up) || key.is_char('p', ctrl)) return ListKey::Up;
  if (key.is(K::Down) || key.is_char('n', ctrl)) return ListKey::Down;
  if (key.is(K::Tab)) return ListKey::Tab;
  if (key.is(K::Enter)) return ListKey::Enter;
  if (key.is(K::Esc)) return ListKey::Esc;
  return std::nullopt;
}

SqlInput::SqlInput(std::string title_, sql_completion::CompletionSetup setup)
    : completion(std::move(setup)), title(std::move(title_)) {}

// The catalogue reader is passed as a function, not called here, so the catalogue lock is taken
// only if the completion calls it.
void SqlInput::refresh() { completion.refresh(input.value(), input.cursor(), read_completion_catalogue); }

SqlInput::KeyOutcome SqlInput::handle(const kit::KeyEvent& key) {
  if (input.handle(key)) return KeyOutcome::Consumed;
  std::optional<sql_completion::ListKey> pressed = list_key(key);
  // Releases are dropped so that one press does not act on the list twice.
  if (!pressed || key.kind == kit::KeyEventKind::Release) return KeyOutcome::Ignored;
  // The list the key acts on is the one the next frame would show (the last one drawn, unless keys came faster).
  refresh();
  sql_completion::ListKeyOutcome outcome =
      completion.handle_list_key(*pressed, input.value(), input.cursor(), input.max_chars);
  switch (outcome.kind) {
    case sql_completion::ListKeyOutcome::Kind::Applied:
      // The edit is read only for Applied; it brings the whole new text and the cursor that
      // belongs to it.
      input.set_value(std::move(outcome.edit->text), outcome.edit->cursor);
      return KeyOutcome::Consumed;
    case sql_completion::ListKeyOutcome::Kind::Run: return KeyOutcome::Run;
    case sql_completion::ListKeyOutcome::Kind::Close: return KeyOutcome::Close;
    case sql_completion::ListKeyOutcome::Kind::Handled: break;
  }
  return KeyOutcome::Consumed;
}

void SqlInput::render(kit::Frame& frame, bool inactive) {
  refresh();
  // Clamped before it is copied, so the drawn selection fits the entries listed below.
  completion.clamp_selection();
  list_state_.selected = completion.selection();
  std::vector<kit::ListItem> rows;
  rows.reserve(completion.entries().size());
  for (const sql_completion::CompletionEntry& entry : completion.entries())
    rows.emplace_back(kit::Text(kit::Line(kit::Span(entry.text))));
  render_input_list_box(frame.buffer(), frame.area(), title, input, inactive, std::move(rows), list_state_);
}

}  // namespace velmor
