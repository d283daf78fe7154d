#pragma once
// The SQL query popup: one whole statement over the registered tables and the current view (`_`), with completion
// and, while the input is empty, the queries run earlier. A success opens the result in a new tab; a failure or a
// column-less result is told in the status line and the popup stays open for correction.

#include <optional>
#include <string>
#include <string_view>

#include "engine/frame.hpp"
#include "tui/component/component.hpp"
#include "tui/popups/sql_input/sql_input.hpp"

namespace velmor {

inline constexpr std::string_view empty_query_result_text = "The query results in an empty data frame";

class QueryPopup : public Component {
public:
  // `frame`: the current view of the selected tab, none without tabs. Builds the column list and copies the
  // history now.
  explicit QueryPopup(std::optional<engine::Frame> frame);

  void render(kit::Rect area, kit::Frame& frame, bool inactive) override;
  bool handle(const kit::KeyEvent& key) override;

  SqlInput& input() { return input_; }

private:
  void run();
  std::optional<engine::Frame> frame_;
  SqlInput input_;
};

}  // namespace velmor
