#include "app/app_extensions.hpp"

#include "tui/popups/about.hpp"
#include "tui/popups/error.hpp"

namespace velmor {

std::optional<Popup> popup_for_action(const App&, const AppAction& action) {
  switch (action.id) {
    case ActionId::ShowAbout: return Popup(PopupKind::About, std::make_unique<AboutPopup>());
    default: return std::nullopt;
  }
}

std::optional<Popup> error_popup(std::string text) {
  return Popup(PopupKind::Error, std::make_unique<ErrorPopup>(std::move(text)));
}

std::optional<DownloadWork> download_work(const payload::Download&) { return std::nullopt; }

void render_schema_view(SchemaView&, kit::Rect, kit::Frame&, bool) {}

}  // namespace velmor
