#pragma once
// The schema view's state while it is shown: the "Tables" list over the catalogue's tables (catalogue order)
// and, once the view has drawn them, the cached details of the highlighted table with their scroll offset.

#include <cstddef>
#include <optional>

#include "tui/kit/list.hpp"

namespace velmor {

struct SchemaView {
  kit::ListState tables;
  // Present while details of the highlighted table are cached: their scroll offset (the drawing clamps it).
  std::optional<std::size_t> details_scroll;
};

// The first table highlighted, both offsets 0, nothing cached.
inline SchemaView fresh_schema_view() {
  SchemaView view;
  view.tables.select(0);
  return view;
}

}  // namespace velmor
