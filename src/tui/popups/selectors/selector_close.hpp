#pragma once
// The keys that close a selector, shared by the theme and precision selectors.

#include <functional>

#include "tui/kit/input.hpp"

namespace velmor {

// Enter keeps the previewed setting and saves the configuration; Esc puts back the setting the selector opened
// with (`restore`). Either closes the popup. Returns whether the key was one of the two.
bool handle_selector_close(const kit::KeyEvent& key, const std::function<void()>& restore);

}  // namespace velmor
