/*
 * Asks where an import comes from and passes the answer to a callback, which decides what follows:
 * another step, or null when the import is over. The picker leads to a path or a URL step, or for
 * standard input calls the callback directly. The callback is shared between the steps, so the
 * same one runs whichever way the source was found.
 */
#include "tui/popups/import_wizard/import_steps.hpp"

#include "actions/action_queue.hpp"
#include "readers/url_parse.hpp"
#include "tui/popups/inputs/icons.hpp"
#include "tui/popups/inputs/text_input_dialog.hpp"
#include "tui/popups/path_input/file_path_input.hpp"

namespace velmor {
namespace {

using Settled = std::shared_ptr<const SourceSettled>;

class PathStep : public ImportStep {
public:
  explicit PathStep(Settled settled) : settled_(std::move(settled)), input_(new_path_input()) {}
  Component& component() override { return input_; }
  std::string_view name() const override { return "PathInput"; }
  // Reached only when the input did not move into a directory: the text is the file, also when it is empty.
  std::unique_ptr<ImportStep> enter(std::unique_ptr<ImportStep>) override {
    // The path is not checked here, so a missing file goes on to the callback like any other. What
    // the callback returns, null included, is passed straight through.
    return (*settled_)(readers::source::File{input_.value()});
  }

private:
  Settled settled_;
  FilePathInput input_;
};

class UrlStep : public ImportStep {
public:
  explicit UrlStep(Settled settled) : settled_(std::move(settled)), dialog_(icon_text_dialog(0xF0AC, "URL")) {}
  Component& component() override { return dialog_; }
  std::string_view name() const override { return "UrlInput"; }
  std::unique_ptr<ImportStep> enter(std::unique_ptr<ImportStep> self) override {
    // Text that does not parse keeps this step and what was typed, and the callback has not run,
    // so nothing needs undoing.
    Result<readers::Url> url = readers::parse_url(dialog_.input.value());
    if (!url.ok()) {
      post_action(AppAction::show_status(url.error().message()));
      return self;
    }
    return (*settled_)(readers::source::Remote{std::move(*url)});
  }

private:
  Settled settled_;
  TextInputDialog dialog_;
};

class SourcePickStep : public ImportStep {
public:
  explicit SourcePickStep(Settled settled) : settled_(std::move(settled)), picker_(new_import_source_picker()) {}
  Component& component() override { return picker_; }
  std::string_view name() const override { return "SourcePick"; }
  std::unique_ptr<ImportStep> enter(std::unique_ptr<ImportStep> self) override {
    const SourceKind* kind = picker_.selected_value();
    if (!kind) return self;
    switch (*kind) {
      // The callback pointer is copied rather than moved, so this step stays complete whatever
      // becomes of it.
      case SourceKind::File: return std::make_unique<PathStep>(settled_);
      case SourceKind::Url: return std::make_unique<UrlStep>(settled_);
      case SourceKind::Stdin: break;
    }
    // Standard input has no step of its own: after a load the list stays in place.
    std::unique_ptr<ImportStep> next = (*settled_)(readers::source::Stdin{});
    // PathStep and UrlStep pass a null on to their caller; here it is replaced by this step. A
    // further step from the callback, such as the first of csv_option_steps, takes over as usual.
    return next ? std::move(next) : std::move(self);
  }

private:
  Settled settled_;
  ListPicker<SourceKind> picker_;
};

}  // namespace

// Values and labels pair up by position. A new source needs an entry at the same place in both
// lists and a case in SourcePickStep.
ListPicker<SourceKind> new_import_source_picker() {
  return ListPicker<SourceKind>({SourceKind::File, SourceKind::Stdin, SourceKind::Url},
                                {icon_label(0xF15B, "File"), icon_label(0xF120, "Stdin"), icon_label(0xF0AC, "Url")},
                                icon_title(0xF090, "Import Source"), 0);
}

// `settled` must not be null, as the steps call through it without a test.
std::unique_ptr<ImportStep> new_source_step(std::shared_ptr<const SourceSettled> settled) {
  return std::make_unique<SourcePickStep>(std::move(settled));
}

}  // namespace velmor
