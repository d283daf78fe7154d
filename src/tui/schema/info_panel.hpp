#pragma once
// The tab modal that shows the statistics of the tab's current view over the whole screen. Its statistics are those
// of the moment it opened.

#include "misc/sql/catalogue.hpp"
#include "tui/component/component.hpp"
#include "tui/schema/table_info.hpp"

namespace velmor {

class InfoPanel : public Component {
public:
  explicit InfoPanel(sql::TableInfo info) : view_{std::move(info), 0} {}

  // Over the whole screen less 7 columns on each side and 3 rows at the top and the bottom (nothing below 14 x 6),
  // whatever area it is given.
  void render(kit::Rect area, kit::Frame& frame, bool inactive) override;
  // Shift+Up or K, Shift+Down or J (K and J with any modifiers) scroll the columns; q, i and Esc post CloseTabModal;
  // Enter does nothing.
  bool handle(const kit::KeyEvent& key) override;

  const TableInfoView& view() const { return view_; }

private:
  TableInfoView view_;
};

}  // namespace velmor
