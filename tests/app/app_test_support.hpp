#pragma once
// An App with tabs on small frames, a terminal hand-over that records its calls, and the drain of the action queue.

#include <string>
#include <vector>

#include "actions/action_queue.hpp"
#include "app/app.hpp"
#include "app/app_actions.hpp"
#include "support/fake_components.hpp"
#include "support/frames.hpp"

namespace velmor::testing_support {

class RecordingHandover : public TerminalHandover {
public:
  Status leave() override {
    calls.push_back("leave");
    return ok_status();
  }
  Status enter() override {
    calls.push_back("enter");
    return ok_status();
  }
  std::vector<std::string> calls;
};

// Tabs named t0, t1, ... on frames of `rows` rows each.
inline App app_with_tabs(std::size_t count, std::size_t rows = 3) {
  App app;
  for (std::size_t i = 0; i < count; ++i)
    app.tabs.push_back(new_tab(numbers(rows), StepDescription{StepKind::Table, "t" + std::to_string(i)}));
  return app;
}

inline std::vector<std::string> tab_names(const App& app) {
  std::vector<std::string> names;
  for (const auto& tab : app.tabs) names.push_back(tab.base_step.text);
  return names;
}

// Empties the queue left over by an earlier test.
inline void drain_queue() {
  while (take_action()) {
  }
}

inline void apply(App& app) {
  RecordingHandover terminal;
  apply_actions(app, terminal);
}

}  // namespace velmor::testing_support
