#pragma once
// Every drawable, key-driven view, popup and tab modal: drawn from its state each frame, fed keys, shown the
// applied actions, ticked while it is the open popup. Components change the application only by posting actions.

#include "actions/app_action.hpp"
#include "tui/kit/input.hpp"
#include "tui/kit/rect.hpp"
#include "tui/kit/terminal.hpp"

namespace velmor {

class Component {
public:
  virtual ~Component();
  // `frame` is the whole screen being drawn; popups place themselves within frame.area(), views within `area`.
  // `inactive`: draw without the selection highlight.
  virtual void render(kit::Rect area, kit::Frame& frame, bool inactive) = 0;
  // True when the key was consumed.
  virtual bool handle(const kit::KeyEvent& key) = 0;
  virtual void on_action(const AppAction&) {}
  virtual void tick() {}
};

}  // namespace velmor
