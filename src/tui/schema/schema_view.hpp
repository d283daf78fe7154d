#pragma once
// The full-screen view of everything registered in the catalogue: the numbered "Tables" list on the left and the
// statistics of the highlighted table on the right. The application holds its state while it is shown.

#include <cstddef>
#include <optional>

#include "tui/kit/list.hpp"
#include "tui/kit/rect.hpp"
#include "tui/kit/terminal.hpp"
#include "tui/schema/table_info.hpp"

namespace velmor {

struct SchemaView {
  // The highlighted table in catalogue order; an index past the end means the last one.
  kit::ListState tables;
  // A copy of the highlighted table's information once drawn, with its scroll offset.
  std::optional<TableInfoView> info;
};

// The first table highlighted, both offsets 0, nothing cached.
inline SchemaView fresh_schema_view() {
  SchemaView view;
  view.tables.select(0);
  return view;
}

// Brings the cached information in line with the catalogue's entry at the highlighted position (a changed entry is
// copied anew with its offset back at 0), then draws the list and the information; with no table registered, a
// short explanation instead. `inactive` draws the list without its highlight. Takes the catalogue lock briefly.
void render_schema_view(SchemaView& view, kit::Rect area, kit::Frame& frame, bool inactive);

}  // namespace velmor
