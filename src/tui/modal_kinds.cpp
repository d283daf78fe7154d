/*
 * Turns an action into the popup or tab modal that it opens, built and handed to the caller, which
 * has to show it. Actions that work without a tab go through popup_for_action, which falls back to
 * import_wizard_popup; those that need one go through tab_modal_for_action, which tries the clause
 * inputs, then export_modal_for_action, then its own cases. What is built on data takes the frame
 * of the tab's current view at the moment of the call. An empty optional means that nothing opens.
 */
#include "tui/modal_kinds.hpp"

#include "misc/sql/catalogue.hpp"
#include "tui/plots/histogram_plot.hpp"
#include "tui/plots/histogram_setup.hpp"
#include "tui/plots/scatter_plot.hpp"
#include "tui/plots/scatter_setup.hpp"
#include "tui/popups/about.hpp"
#include "tui/popups/clause_input/clause_input.hpp"
#include "tui/popups/column_caster/column_caster.hpp"
#include "tui/popups/error.hpp"
#include "tui/popups/export/export_wizard.hpp"
#include "tui/popups/import_wizard/import_wizard.hpp"
#include "tui/popups/palette/command_palette.hpp"
#include "tui/popups/palette/import_format_picker.hpp"
#include "tui/popups/selectors/precision_selector.hpp"
#include "tui/popups/selectors/theme_selector.hpp"
#include "tui/popups/sql_input/query_popup.hpp"
#include "tui/popups/tab_inputs/go_to_line.hpp"
#include "tui/popups/tab_inputs/register_popup.hpp"
#include "tui/schema/info_panel.hpp"
#include "tui/search/search_bar.hpp"

namespace velmor {
namespace {

// Gives only the kind, while new_import_wizard makes the wizard from the same action. An import
// action must be known to both, or import_wizard_popup returns nothing.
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

TabModalKind wizard_kind(ExportFormat format) {
  switch (format) {
    case ExportFormat::Csv: return TabModalKind::CsvExport;
    case ExportFormat::Tsv: return TabModalKind::TargetExportTsv;
    case ExportFormat::Parquet: return TabModalKind::FileExportParquet;
    case ExportFormat::Json: return TabModalKind::TargetExportJson;
    case ExportFormat::JsonLines: return TabModalKind::TargetExportJsonl;
    case ExportFormat::Markdown: return TabModalKind::TargetExportMarkdown;
    case ExportFormat::Arrow: return TabModalKind::FileExportArrow;
    // Avro leaves the switch for the return below, so every path returns a kind, even for a value
    // outside the enumerators. With no default here, a compiler can warn when a new format lacks a
    // case.
    case ExportFormat::Avro: break;
  }
  return TabModalKind::FileExportAvro;
}

std::optional<ClauseKind> clause_kind_of(ActionId id) {
  switch (id) {
    case ActionId::ShowSelect: return ClauseKind::Select;
    case ActionId::ShowFilter: return ClauseKind::Filter;
    case ActionId::ShowOrder: return ClauseKind::Order;
    default: return std::nullopt;
  }
}

// The plot is computed before any modal exists, so a failure comes back as the error alone.
Result<TabModal> histogram_modal(const Tab& tab, const payload::Histogram& request) {
  auto plot = build_histogram(current_view(tab).frame, request.column, request.buckets);
  if (!plot.ok()) return std::move(plot).error();
  return TabModal(TabModalKind::HistogramPlot, std::move(*plot));
}

Result<TabModal> scatter_modal(const Tab& tab, const payload::Scatter& request) {
  auto data = scatter_points(current_view(tab).frame, request.x, request.y, request.color_by);
  if (!data.ok()) return std::move(data).error();
  return TabModal(TabModalKind::ScatterPlot, std::make_unique<ScatterPlot>(std::move(*data)));
}

}  // namespace

// The tabs are consulted for ShowQuery alone; the other popups depend on nothing but the action.
std::optional<Popup> popup_for_action(const TabsState& state, const AppAction& action) {
  switch (action.id()) {
    case ActionId::ShowAbout: return Popup(PopupKind::About, std::make_unique<AboutPopup>());
    case ActionId::ShowCommandPalette: return Popup(PopupKind::CommandPalette, std::make_unique<CommandPalette>());
    case ActionId::ShowThemeSelector: return Popup(PopupKind::ThemeSelector, std::make_unique<ThemeSelector>());
    case ActionId::ShowPrecisionSelector:
      return Popup(PopupKind::PrecisionSelector, std::make_unique<PrecisionSelector>());
    case ActionId::ShowImportPicker:
      return Popup(PopupKind::ImportFormatPicker, std::make_unique<ChoicePicker>(import_format_picker()));
    case ActionId::ShowQuery: {
      // Stays empty when no tab is selected; the query popup opens all the same.
      std::optional<engine::Frame> frame;
      if (const Tab* tab = selected_tab(state)) frame = current_view(*tab).frame;
      return Popup(PopupKind::Query, std::make_unique<QueryPopup>(std::move(frame)));
    }
    // Takes every id not handled above, not just imports: ShowFilter, for one, has no wizard kind
    // and so ends as an empty optional.
    default: return import_wizard_popup(action.id());
  }
}

std::optional<Popup> import_wizard_popup(ActionId action) {
  std::optional<PopupKind> kind = wizard_kind(action);
  std::unique_ptr<ImportWizard> wizard = new_import_wizard(action);
  // Both halves are needed. A wizard made for an action without a kind is destroyed on this
  // return.
  if (!kind || !wizard) return std::nullopt;
  return Popup(*kind, std::move(wizard));
}

Popup error_popup(std::string text) { return Popup(PopupKind::Error, std::make_unique<ErrorPopup>(std::move(text))); }

// Takes only the frame from the view, so its selection and offset play no part in the search bar.
std::unique_ptr<SearchBarComponent> new_search_bar(const TableView& view, bool fuzzy) {
  return std::make_unique<SearchBar>(view.frame, fuzzy ? search::SearchMode::Fuzzy : search::SearchMode::Plain);
}

TabModal new_go_to_line(int digit, std::size_t return_row) {
  return TabModal(TabModalKind::GoToLine, new_go_to_line_input(digit, return_row));
}

// Describes the current view's frame together with where it came from. The origin is looked up
// only when the current step is a table; any other step keeps the User origin set first.
std::optional<TabModal> new_info_panel(const Tab& tab) {
  readers::TableOrigin origin = readers::origin::User{};
  if (const StepDescription& step = current_step(tab); step.kind == StepKind::Table) {
    // The entry found below points into the catalogue, so this handle must outlive its use. The
    // origin is copied out, and the handle is gone at the end of the block, before table_info
    // runs.
    auto catalogue = sql::lock_catalogue();
    const sql::TableInfo* entry = catalogue->tables().find(step.text);
    // A table step whose name is not in the catalogue gives no panel, rather than one with the
    // User origin.
    if (!entry) return std::nullopt;
    origin = entry->origin;
  }
  auto panel = std::make_unique<InfoPanel>(sql::table_info(current_view(tab).frame, std::move(origin)));
  return TabModal(TabModalKind::InfoPanel, std::move(panel));
}

// The two layers of the result differ: an empty optional says that the action opens no tab modal,
// an error inside says that it does but building failed. ShowAbout gives the first; ShowScatter
// gives the second when its points cannot be made.
std::optional<Result<TabModal>> tab_modal_for_action(const Tab& tab, const AppAction& action) {
  if (std::optional<ClauseKind> kind = clause_kind_of(action.id()))
    return Result<TabModal>(TabModal(TabModalKind::ClauseInput, new_clause_input(current_view(tab).frame, *kind)));
  if (std::optional<TabModal> modal = export_modal_for_action(tab, action)) return Result<TabModal>(std::move(*modal));
  const engine::Frame& frame = current_view(tab).frame;
  switch (action.id()) {
    case ActionId::SetupHistogram:
      return Result<TabModal>(TabModal(TabModalKind::HistogramSetup, std::make_unique<HistogramSetup>(frame)));
    // The payload is read only under the id it belongs to, so the type named in as must match the
    // case.
    case ActionId::ShowHistogram: return histogram_modal(tab, action.as<payload::Histogram>());
    case ActionId::SetupScatter:
      return Result<TabModal>(TabModal(TabModalKind::ScatterSetup, std::make_unique<ScatterSetup>(frame)));
    case ActionId::ShowScatter: return scatter_modal(tab, action.as<payload::Scatter>());
    case ActionId::ShowRegister:
      return Result<TabModal>(TabModal(TabModalKind::RegisterPopup, new_register_popup(frame)));
    case ActionId::ShowCaster: return Result<TabModal>(TabModal(TabModalKind::ColumnCaster, new_column_caster(frame)));
    default: return std::nullopt;
  }
}

// The picker comes first because it has no format yet. An action that names a format skips it and
// opens the wizard directly.
std::optional<TabModal> export_modal_for_action(const Tab& tab, const AppAction& action) {
  if (action.id() == ActionId::ShowExportPicker)
    return TabModal(TabModalKind::ExportFormatPicker, std::make_unique<ChoicePicker>(export_format_picker()));
  std::optional<ExportFormat> format = export_format_of_action(action.id());
  if (!format) return std::nullopt;
  // Kind and wizard are both derived from the one format, so they cannot disagree: Csv gives
  // CsvExport around a wizard for Csv.
  return TabModal(wizard_kind(*format), std::make_unique<ExportWizard>(*format, current_view(tab).frame));
}

}  // namespace velmor
