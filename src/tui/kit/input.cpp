/*
 * Formats input events as short readable text. The Event overload picks a formatter by the type
 * held and sends keys to the KeyEvent overload, which joins modifiers, key name and a suffix for
 * repeats and releases. Enum values index the name tables directly, so a new enumerator needs its
 * name at the same position.
 */
#include "tui/kit/input.hpp"

#include "tui/kit/utf8.hpp"

namespace velmor::kit {
namespace {

std::string code_name(const KeyCode& c) {
  // Char and F return before the lookup; their entries just keep the later names in place.
  static constexpr const char* names[] = {"Char",   "Backspace", "Enter",  "Left",     "Right", "Up",      "Down",
                                          "Home",   "End",       "PageUp", "PageDown", "Tab",   "BackTab", "Delete",
                                          "Insert", "F",         "Esc",    "Null",     "Paste"};
  if (c.kind == KeyCode::Kind::Char) {
    std::string s;
    append_utf8(s, c.ch);
    return s;
  }
  if (c.kind == KeyCode::Kind::F) return "F" + std::to_string(c.f);
  return names[static_cast<int>(c.kind)];
}

}  // namespace

std::string describe(const KeyEvent& key) {
  std::string out;
  // The table order fixes the output order, whatever the bit values: Control and Shift with 'A' on
  // release reads "Ctrl+Shift+A (release)".
  static constexpr std::pair<std::uint8_t, const char*> mods[] = {
      {KeyModifiers::CONTROL, "Ctrl+"}, {KeyModifiers::ALT, "Alt+"},     {KeyModifiers::SHIFT, "Shift+"},
      {KeyModifiers::SUPER, "Super+"},  {KeyModifiers::HYPER, "Hyper+"}, {KeyModifiers::META, "Meta+"}};
  for (auto [bit, name] : mods)
    if (key.modifiers.bits & bit) out += name;
  out += code_name(key.code);
  if (key.kind == KeyEventKind::Repeat) out += " (repeat)";
  if (key.kind == KeyEventKind::Release) out += " (release)";
  return out;
}

std::string describe(const Event& event) {
  struct Visitor {
    // The KeyEvent overload is an exact match, so this does not come back to the Event overload.
    std::string operator()(const KeyEvent& k) const { return describe(k); }
    std::string operator()(const MouseEvent& m) const {
      static constexpr const char* kinds[] = {"Down",       "Up",       "Drag",       "Moved",
                                              "ScrollDown", "ScrollUp", "ScrollLeft", "ScrollRight"};
      static constexpr const char* buttons[] = {"Left", "Right", "Middle"};
      std::string s = std::string("Mouse ") + kinds[static_cast<int>(m.kind)];
      if (m.kind == MouseEventKind::Down || m.kind == MouseEventKind::Up || m.kind == MouseEventKind::Drag)
        s += std::string(" ") + buttons[static_cast<int>(m.button)];
      s += " at " + std::to_string(m.column) + "," + std::to_string(m.row);
      // Mouse modifiers are printed as the raw bit set: Shift with Control shows as 3.
      if (m.modifiers.bits) s += " mods " + std::to_string(m.modifiers.bits);
      return s;
    }
    std::string operator()(const ResizeEvent& r) const {
      return "Resize " + std::to_string(r.columns) + "x" + std::to_string(r.rows);
    }
    std::string operator()(const FocusGained&) const { return "FocusGained"; }
    std::string operator()(const FocusLost&) const { return "FocusLost"; }
    std::string operator()(const PasteEvent& p) const { return "Paste(" + p.text + ")"; }
  };
  return std::visit(Visitor{}, event);
}

}  // namespace velmor::kit
