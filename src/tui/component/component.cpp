#include "tui/component/component.hpp"

namespace velmor {

// Out of line, so that the vtable of every component has one home.
Component::~Component() = default;

}  // namespace velmor
