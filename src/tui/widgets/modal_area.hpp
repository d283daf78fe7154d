#pragma once
// Where the plots and the info panel draw: their area less 7 columns on each side and 3 rows at the top and the
// bottom; nothing at all when that leaves no room (below 14 columns or 6 rows).

#include "tui/kit/rect.hpp"

namespace velmor {

inline kit::Rect modal_area(kit::Rect area) { return area.inner(kit::Margin{7, 3}); }

}  // namespace velmor
