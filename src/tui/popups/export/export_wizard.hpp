#pragma once
// The export wizards, one per output format, in the tab's modal slot. Each holds a copy of the view's frame from
// its opening and leads from the format's options to a target and a path, then writes the frame and reports:
// the binary formats (Arrow IPC, Avro, Parquet) ask only the path, the text formats (JSON, JSON Lines, Markdown,
// TSV) first the target, CSV its separator and quote before that. Steps only go forward; Esc closes the wizard.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "engine/frame.hpp"
#include "tui/component/component.hpp"
#include "tui/popups/export/export_format_picker.hpp"
#include "tui/popups/inputs/text_input_dialog.hpp"
#include "tui/popups/path_input/file_path_input.hpp"
#include "tui/popups/pickers/list_picker.hpp"
#include "util/error.hpp"
#include "writers/export_target.hpp"

namespace velmor {

enum class ExportTargetKind : std::uint8_t { File, Clipboard };

// "File" and "Clipboard" (with their icons when icons are on), File selected, titled "Export Target".
ListPicker<ExportTargetKind> new_export_target_picker();

// The three shapes of wizard: which steps come before the path.
enum class ExportWizardGroup : std::uint8_t {
  File,    // Path
  Target,  // Target, then Path for a file
  Csv,     // Separator, Quote, Target, then Path for a file
};
ExportWizardGroup export_wizard_group(ExportFormat format);

// The format's writer with the wizard's options (CSV: the separator and quote, with a header row; TSV: tab and
// double quote, without one).
Status write_export(ExportFormat format, char32_t separator, char32_t quote, writers::ExportTarget target,
                    const engine::Frame& frame);

// The status after a successful export: "Data frame exported to clipboard in CSV format", or for a file "Data
// frame exported to '{file name}' in CSV format".
std::string export_success_message(ExportFormat format, const writers::ExportTarget& target);

// The last component of a path as text (invalid UTF-8 replaced); empty for a root or a path ending in "..".
std::string export_file_name(const std::filesystem::path& path);

class ExportWizard : public Component {
public:
  // At the group's first step, writing `frame` whatever views are pushed later.
  ExportWizard(ExportFormat format, engine::Frame frame);

  // The current step's dialog, list or path input, on the whole frame.
  void render(kit::Rect area, kit::Frame& frame, bool inactive) override;
  // The step's widget first; then Esc posts CloseTabModal and ClosePopup, Enter moves on or exports.
  bool handle(const kit::KeyEvent& key) override;

  struct SeparatorStep {
    TextInputDialog dialog;
  };
  struct QuoteStep {
    TextInputDialog dialog;
  };
  struct TargetStep {
    ListPicker<ExportTargetKind> picker;
  };
  struct PathStep {
    FilePathInput input;
  };
  using Step = std::variant<SeparatorStep, QuoteStep, TargetStep, PathStep>;

  ExportFormat format() const { return format_; }
  Step& step() { return step_; }
  // Taken when their steps were left (a comma and a double quote until then).
  char32_t separator() const { return separator_; }
  char32_t quote() const { return quote_; }

private:
  void enter();
  void export_to(writers::ExportTarget target);

  ExportFormat format_;
  engine::Frame frame_;
  char32_t separator_ = U',';
  char32_t quote_ = U'"';
  Step step_;
};

// The format whose wizard ExportArrow ... ExportTsv open; none for any other action.
std::optional<ExportFormat> export_format_of_action(ActionId action);

}  // namespace velmor
