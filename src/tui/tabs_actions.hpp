#pragma once
// The tab-level part of every applied action (ids 0x20 to 0x3a), for the selected tab only. The tab's modal sees
// every action first.

#include "actions/app_action.hpp"
#include "readers/type_inference.hpp"
#include "tui/tabs.hpp"
#include "util/error.hpp"

namespace velmor {

// The terminal as the external editor needs it: given up before the editor runs, taken back afterwards (the
// next frame then repaints every cell).
class TerminalHandover {
public:
  virtual ~TerminalHandover() = default;
  virtual Status leave() = 0;
  virtual Status enter() = 0;
};

struct TabActionContext {
  TerminalHandover* terminal = nullptr;
  const readers::TypeInference* inference = nullptr;  // for a table that comes back from the editor
};

// Failures are reported by posting ShowError.
void handle_action(Tab& tab, const AppAction& action, const TabActionContext& context);

// The external-editor round trip on the current view: the view as CSV in a new private temporary file, the
// terminal handed to $EDITOR (split into words, run without a shell) and taken back, the file read back, typed
// and pushed as a new view. Any failure leaves the tab as it was; the file is removed on every path.
Status edit_in_editor(Tab& tab, const TabActionContext& context);

// $EDITOR as an argument list: words split at blanks, with '...' and "..." quoting and backslash escapes;
// "$EDITOR is not set" when it is absent, not UTF-8 or holds no word.
Result<std::vector<std::string>> editor_command(const char* value);

}  // namespace velmor
