#pragma once
// Resets every cell of its area, so that nothing drawn beneath shows through a popup.

#include "tui/kit/buffer.hpp"
#include "tui/kit/rect.hpp"

namespace velmor::kit {

struct Clear {
  void render(Rect area, Buffer& buf) const { buf.clear(area); }
};

}  // namespace velmor::kit
