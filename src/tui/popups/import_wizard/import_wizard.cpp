/*
 * Carries an import from the chosen action to the load. The action is mapped to a function that
 * receives the settled source; the wizard keeps that function and gives it to its source step.
 * Depending on the format, the function returns a first option step or calls import_load at once.
 * Enter hands ownership of the current step to the step itself and stores what comes back, and a
 * null result puts the wizard back at a fresh source step.
 */
#include "tui/popups/import_wizard/import_wizard.hpp"

#include "actions/action_queue.hpp"
#include "tui/popups/import_wizard/import_load.hpp"
#include "tui/popups/import_wizard/import_options.hpp"

namespace velmor {
namespace {

// The SQLite wizard's one option: the database key, typed masked; empty means none, anything else is taken
// exactly as typed.
class PasswordStep : public ImportStep {
public:
  explicit PasswordStep(readers::Source source)
      : source_(std::move(source)), dialog_(icon_text_dialog(0xF023, "Password")) {
    dialog_.input.placeholder = "Leave empty for no password";
    dialog_.input.masked = true;
  }
  Component& component() override { return dialog_; }
  std::string_view name() const override { return "Password"; }
  // The unnamed parameter owns this very step, so source_ and dialog_ stay valid until the call is
  // over; returning null then lets the step go.
  std::unique_ptr<ImportStep> enter(std::unique_ptr<ImportStep>) override {
    readers::SqliteToDataFrames reader;
    if (!dialog_.input.value().empty()) reader.key = dialog_.input.value();
    import_load(source_, std::move(reader));
    return nullptr;
  }

private:
  readers::Source source_;
  TextInputDialog dialog_;
};

// The returned function passes its stored reader on without moving from it, so it can run again
// with the same options after the wizard has started over.
SourceSettled loads_with(readers::ReaderConfig reader) {
  return [reader = std::move(reader)](readers::Source source) -> std::unique_ptr<ImportStep> {
    import_load(source, reader);
    return nullptr;
  };
}

// Formats with questions of their own return a function that builds a step; the others are bound
// to a ready reader. An empty result marks an action that is no import.
std::optional<SourceSettled> settled_for(ActionId action) {
  using namespace readers;
  switch (action) {
    case ActionId::ImportArrow: return loads_with(ArrowIpcToDataFrame{});
    case ActionId::ImportAvro: return loads_with(AvroToDataFrame{});
    case ActionId::ImportCsv: return SourceSettled(csv_option_steps);
    case ActionId::ImportExcel: return loads_with(ExcelToDataFrames{});
    case ActionId::ImportFwf: return SourceSettled(fwf_option_steps);
    case ActionId::ImportHtml: return loads_with(HtmlToDataFrame{});
    case ActionId::ImportJson: return loads_with(JsonToDataFrame{.ignore_errors = false, .max_rows = {}});
    case ActionId::ImportJsonl: return loads_with(JsonLineToDataFrame{.ignore_errors = true, .max_rows = {}});
    case ActionId::ImportLogfmt: return loads_with(LogfmtToDataFrame{});
    case ActionId::ImportMarkdown: return loads_with(MarkdownToDataFrame{});
    case ActionId::ImportParquet: return loads_with(ParquetToDataFrame{});
    case ActionId::ImportSqlite:
      return SourceSettled([](Source source) -> std::unique_ptr<ImportStep> {
        return std::make_unique<PasswordStep>(std::move(source));
      });
    case ActionId::ImportTsv: return loads_with(tsv_reader());
    default: return std::nullopt;
  }
}

}  // namespace

// The parameter is moved from first, so the source step has to be built from the member; this
// relies on settled_ being declared before step_.
ImportWizard::ImportWizard(std::shared_ptr<const SourceSettled> settled)
    : settled_(std::move(settled)), step_(new_source_step(settled_)) {}

void ImportWizard::render(kit::Rect area, kit::Frame& frame, bool inactive) {
  if (step_) step_->component().render(area, frame, inactive);
}

bool ImportWizard::handle(const kit::KeyEvent& key) {
  using K = kit::KeyCode::Kind;
  if (!step_) return false;
  if (step_->component().handle(key)) return true;
  // Checked after the component has seen the key, so that letting go of Enter or Esc neither
  // advances nor closes the wizard.
  if (key.kind == kit::KeyEventKind::Release) return false;
  if (key.is(K::Esc)) {
    post_action(AppAction::plain(ActionId::CloseTabModal));
    post_action(AppAction::plain(ActionId::ClosePopup));
    return true;
  }
  if (!key.is(K::Enter)) return false;
  std::unique_ptr<ImportStep> current = std::move(step_);
  // The reference is taken before the pointer is moved into the call, since current no longer
  // points at the step afterwards. Meanwhile step_ is null, which render and handle both check
  // for.
  ImportStep& taken = *current;
  std::unique_ptr<ImportStep> next = taken.enter(std::move(current));
  step_ = next ? std::move(next) : new_source_step(settled_);
  return true;
}

std::unique_ptr<ImportWizard> new_import_wizard(ActionId action) {
  std::optional<SourceSettled> settled = settled_for(action);
  if (!settled) return nullptr;
  return std::make_unique<ImportWizard>(std::make_shared<const SourceSettled>(std::move(*settled)));
}

}  // namespace velmor
