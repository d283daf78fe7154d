#pragma once
// The import wizards, one per input format: the source steps, the format's option steps (CSV, fixed width, the
// SQLite password) and the load. Each is the application's popup of its format's kind; Esc closes it from every
// step, Enter moves on, and there is no way back.

#include <memory>

#include "actions/app_action.hpp"
#include "tui/component/component.hpp"
#include "tui/popups/import_wizard/import_steps.hpp"

namespace velmor {

class ImportWizard : public Component {
public:
  explicit ImportWizard(std::shared_ptr<const SourceSettled> settled);

  // The current step's component, placed on the whole frame; nothing while Enter replaces the step.
  void render(kit::Rect area, kit::Frame& frame, bool inactive) override;
  // The key goes to the step's component first; then Esc posts CloseTabModal and ClosePopup, Enter moves on.
  bool handle(const kit::KeyEvent& key) override;

  ImportStep& step() { return *step_; }

private:
  std::shared_ptr<const SourceSettled> settled_;
  std::unique_ptr<ImportStep> step_;
};

// The wizard that ImportArrow ... ImportTsv opens, at its source step; none for any other action.
std::unique_ptr<ImportWizard> new_import_wizard(ActionId action);

}  // namespace velmor
