#pragma once
// The application state, owned by the main thread: everything the frame draws and the keys and actions change.
// Other threads reach it only through the event channel, the action queue, the search jobs' result slots, the
// download jobs and the remote-control endpoint.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/downloads.hpp"
#include "readers/type_inference.hpp"
#include "tui/component/modal_slots.hpp"
#include "tui/schema/schema_view.hpp"
#include "tui/tabs.hpp"

namespace velmor {

struct StatusMessage {
  std::string text;
  std::chrono::steady_clock::time_point set_at;
};

// The tabs, the selected index and the tab switcher come from TabsState, so that the tabs view takes only them.
struct App : TabsState {
  std::optional<SchemaView> schema_view;  // shown while present
  std::optional<Popup> popup;
  std::vector<DownloadJob> jobs;
  std::optional<StatusMessage> status;
  bool running = true;
  // The command line's type inference, for tables that come back from the external editor.
  readers::TypeInference inference;
};

}  // namespace velmor
