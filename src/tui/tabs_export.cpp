/*
 * Maps a tab action to the export modal it opens: the picker is tested first, then the action's
 * format, if it has one, selects both the modal kind and the wizard over the current view's frame.
 */
#include "tui/tabs_export.hpp"

#include "tui/popups/export/export_wizard.hpp"

namespace velmor {
namespace {

// The switch has no default, so a compiler can warn about a format added without a case; Avro
// leaves through the final return, which gives every path a value.
TabModalKind wizard_kind(ExportFormat format) {
  switch (format) {
    case ExportFormat::Csv: return TabModalKind::CsvExport;
    case ExportFormat::Tsv: return TabModalKind::TargetExportTsv;
    case ExportFormat::Parquet: return TabModalKind::FileExportParquet;
    case ExportFormat::Json: return TabModalKind::TargetExportJson;
    case ExportFormat::JsonLines: return TabModalKind::TargetExportJsonl;
    case ExportFormat::Markdown: return TabModalKind::TargetExportMarkdown;
    case ExportFormat::Arrow: return TabModalKind::FileExportArrow;
    case ExportFormat::Avro: break;
  }
  return TabModalKind::FileExportAvro;
}

}  // namespace

std::optional<TabModal> export_modal_for_action(const Tab& tab, const AppAction& action) {
  if (action.id == ActionId::ShowExportPicker)
    return TabModal(TabModalKind::ExportFormatPicker, std::make_unique<ExportFormatPicker>());
  std::optional<ExportFormat> format = export_format_of_action(action.id);
  if (!format) return std::nullopt;
  return TabModal(wizard_kind(*format), std::make_unique<ExportWizard>(*format, current_view(tab).frame));
}

}  // namespace velmor
