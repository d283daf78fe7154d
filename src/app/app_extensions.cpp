#include "app/app_extensions.hpp"

namespace velmor {

std::optional<Popup> popup_for_action(const App&, const AppAction&) { return std::nullopt; }

std::optional<Popup> error_popup(std::string) { return std::nullopt; }

std::optional<DownloadWork> download_work(const payload::Download&) { return std::nullopt; }

void render_schema_view(SchemaView&, kit::Rect, kit::Frame&, bool) {}

}  // namespace velmor
