#pragma once
// A one-line input for a file-system path with a completion list hanging below it. Tab and Enter take the
// highlighted entry; Enter moves into a directory and keeps the key, and on anything else leaves it to the owner,
// which then reads the path from value(). Used by the path steps of the import and export wizards.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/component/component.hpp"
#include "tui/kit/list.hpp"
#include "tui/popups/inputs/text_input.hpp"
#include "tui/popups/path_input/path_completion.hpp"

namespace velmor {

using PathCompletionSource = std::function<std::vector<PathCompletionEntry>(std::string_view text)>;

class FilePathInput : public Component {
public:
  FilePathInput(TextInput input_, std::optional<std::string> title_, PathCompletionSource completion_);

  // The dialog goes on the whole frame (`area` is not used); `inactive` hides the cursor. The entries are computed
  // again first when the text changed since they were last computed.
  void render(kit::Rect area, kit::Frame& frame, bool inactive) override;
  bool handle(const kit::KeyEvent& key) override;

  const std::string& value() const { return input.value(); }
  // Computes the entries for the current text unless they are already for it (the drawing calls this).
  void refresh();

  TextInput input;
  std::optional<std::string> title;
  std::vector<PathCompletionEntry> entries;
  std::string computed_text;  // the text the entries are for
  kit::ListState list_state;
  PathCompletionSource completion;
  // For a path that will be written: when Enter completes the text to an existing file, the key stays here and
  // the title asks to confirm, so that a file the user never saw in full is not replaced by one Enter.
  bool confirms_completed_files = false;
  std::string completed_file;  // the text completed to an existing file, while it stands

private:
  // Replaces the text by the selected entry's path; false when no entry is selected.
  bool take_selected_entry();
  void render_list(kit::Frame& frame, const std::optional<std::string>& shown_title, bool inactive);
};

// Titled "File Path" (with its icon when Nerd Font icons are on), holding the current directory (else the home
// directory, else nothing) with a separator at its end, completed by path_completion.
FilePathInput new_path_input();
// The same for a file to write: it confirms a completion to an existing file (confirms_completed_files).
FilePathInput new_target_path_input();

}  // namespace velmor
