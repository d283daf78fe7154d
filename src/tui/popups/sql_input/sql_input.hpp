#pragma once
// A one-line SQL input with its suggestion list: the part the SQL query popup and the clause inputs share. The
// text input gets every key first; the list keys come after it; the owner runs the statement and closes.

#include <cstdint>
#include <optional>
#include <string>

#include "sql_completion/suggestion.hpp"
#include "tui/kit/input.hpp"
#include "tui/kit/list.hpp"
#include "tui/kit/terminal.hpp"
#include "tui/popups/inputs/text_input.hpp"

namespace velmor {

// The keys of the suggestion list, offered after the text input declined them: Up or Ctrl+P, Down or Ctrl+N, and
// Tab, Enter and Esc without modifiers; any other key is none of them.
std::optional<sql_completion::ListKey> list_key(const kit::KeyEvent& key);

class SqlInput {
public:
  SqlInput(std::string title, sql_completion::CompletionSetup setup);

  enum class KeyOutcome : std::uint8_t {
    Ignored,   // not a key of the input or its list
    Consumed,  // edited, moved, or took a list entry
    Run,       // Enter while the list is empty: the owner runs the statement
    Close,     // Esc: the owner posts its closing action
  };
  KeyOutcome handle(const kit::KeyEvent& key);

  // Refreshes the list when the text or the cursor changed, then draws the box on the whole frame.
  void render(kit::Frame& frame, bool inactive);

  const std::string& text() const { return input.value(); }

  TextInput input;
  sql_completion::SqlCompletion completion;
  std::string title;

private:
  void refresh();
  kit::ListState list_state_;
};

}  // namespace velmor
