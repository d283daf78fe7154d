/*
 * Builds an import popup from two lookups on the same action, one for the popup's kind and one for
 * the wizard inside it, and joins them only when both succeed.
 */
#include "app/import_popup.hpp"

#include "tui/popups/import_wizard/import_wizard.hpp"

namespace velmor {
namespace {

// A new import format needs a case here as well as a wizard; with only one of them its action
// opens nothing.
std::optional<PopupKind> wizard_kind(ActionId action) {
  switch (action) {
    case ActionId::ImportArrow: return PopupKind::ImportArrow;
    case ActionId::ImportAvro: return PopupKind::ImportAvro;
    case ActionId::ImportCsv: return PopupKind::ImportCsv;
    case ActionId::ImportExcel: return PopupKind::ImportExcel;
    case ActionId::ImportFwf: return PopupKind::ImportFwf;
    case ActionId::ImportHtml: return PopupKind::ImportHtml;
    case ActionId::ImportJson: return PopupKind::ImportJson;
    case ActionId::ImportJsonl: return PopupKind::ImportJsonl;
    case ActionId::ImportLogfmt: return PopupKind::ImportLogfmt;
    case ActionId::ImportMarkdown: return PopupKind::ImportMarkdown;
    case ActionId::ImportParquet: return PopupKind::ImportParquet;
    case ActionId::ImportSqlite: return PopupKind::ImportSqlite;
    case ActionId::ImportTsv: return PopupKind::ImportTsv;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<Popup> import_wizard_popup(ActionId action) {
  std::optional<PopupKind> kind = wizard_kind(action);
  std::unique_ptr<ImportWizard> wizard = new_import_wizard(action);
  if (!kind || !wizard) return std::nullopt;
  // The popup takes over the wizard.
  return Popup(*kind, std::move(wizard));
}

}  // namespace velmor
