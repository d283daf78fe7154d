/*
 * Builds the popups and the download work that actions ask for, so that the code applying the
 * actions needs no concrete popup type. Each popup is made anew for the request and handed over,
 * with its kind, to the caller. Download work is only wrapped here; nothing is fetched until the
 * caller runs it.
 */
#include "app/app_extensions.hpp"

#include "app/import_popup.hpp"
#include "net/remote_load.hpp"
#include "tui/popups/about.hpp"
#include "tui/popups/error.hpp"
#include "tui/popups/palette/command_palette.hpp"
#include "tui/popups/palette/import_format_picker.hpp"
#include "tui/popups/selectors/precision_selector.hpp"
#include "tui/popups/selectors/theme_selector.hpp"
#include "tui/popups/sql_input/query_popup.hpp"

namespace velmor {

std::optional<Popup> popup_for_action(const App& app, const AppAction& action) {
  switch (action.id) {
    case ActionId::ShowAbout: return Popup(PopupKind::About, std::make_unique<AboutPopup>());
    case ActionId::ShowCommandPalette: return Popup(PopupKind::CommandPalette, std::make_unique<CommandPalette>());
    case ActionId::ShowThemeSelector: return Popup(PopupKind::ThemeSelector, std::make_unique<ThemeSelector>());
    case ActionId::ShowPrecisionSelector:
      return Popup(PopupKind::PrecisionSelector, std::make_unique<PrecisionSelector>());
    case ActionId::ShowImportPicker:
      return Popup(PopupKind::ImportFormatPicker, std::make_unique<ImportFormatPicker>());
    case ActionId::ShowQuery: {
      std::optional<engine::Frame> frame;
      // Without a selected tab the frame stays empty and the query popup opens all the same.
      if (const Tab* tab = selected_tab(app)) frame = current_view(*tab).frame;
      return Popup(PopupKind::Query, std::make_unique<QueryPopup>(std::move(frame)));
    }
    default: return import_wizard_popup(action.id);
  }
}

std::optional<Popup> error_popup(std::string text) {
  return Popup(PopupKind::Error, std::make_unique<ErrorPopup>(std::move(text)));
}

// The closure holds its own copy of the job, because the action that carried the request is
// destroyed once it has been applied, while the work may run later.
std::optional<DownloadWork> download_work(const payload::Download& request) {
  net::DownloadJob job{request.url, request.reader};
  return DownloadWork([job](DownloadProgress& progress) { return net::download_to_temp_file(job, progress); });
}

}  // namespace velmor
