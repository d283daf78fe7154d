#pragma once
// Where the application reaches components that are built elsewhere: the popups and the download worker. Each
// answers "nothing" until its component exists; its own module then fills the body in, and the actions, keys and
// frames that use it work unchanged.

#include <optional>
#include <string>

#include "actions/app_action.hpp"
#include "app/app.hpp"
#include "app/downloads.hpp"
#include "tui/component/modal_slots.hpp"
#include "tui/kit/terminal.hpp"

namespace velmor {

// The popup an application-level action opens: ShowAbout, ShowCommandPalette, ShowThemeSelector,
// ShowPrecisionSelector, ShowImportPicker, ImportArrow ... ImportTsv, ShowQuery.
std::optional<Popup> popup_for_action(const App& app, const AppAction& action);

// The error popup holding `text`.
std::optional<Popup> error_popup(std::string text);

// What the worker of a StartDownload does: fetch the URL into a temporary file and run the reader on it.
std::optional<DownloadWork> download_work(const payload::Download& request);

}  // namespace velmor
