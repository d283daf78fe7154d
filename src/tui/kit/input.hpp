#pragma once
// Terminal input events: keys with exact modifier sets, mouse reports, resizes, focus changes and pastes.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace velmor::kit {

struct KeyModifiers {
  std::uint8_t bits = 0;
  static constexpr std::uint8_t NONE = 0, SHIFT = 1, CONTROL = 2, ALT = 4, SUPER = 8, HYPER = 16, META = 32;
  constexpr KeyModifiers() = default;
  constexpr KeyModifiers(std::uint8_t b) : bits(b) {}
  constexpr bool contains(std::uint8_t m) const { return (bits & m) == m; }
  constexpr bool operator==(const KeyModifiers&) const = default;
};

struct KeyCode {
  enum class Kind : std::uint8_t {
    Char,
    Backspace,
    Enter,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    Tab,
    BackTab,
    Delete,
    Insert,
    F,
    Esc,
    Null,
    Paste,  // a bracketed paste handed to the key path as one key; its text is KeyEvent::text
  };
  Kind kind = Kind::Null;
  char32_t ch = 0;     // the character of Char
  std::uint8_t f = 0;  // the number of F (1 to 12)

  static constexpr KeyCode character(char32_t c) { return {Kind::Char, c, 0}; }
  static constexpr KeyCode function(std::uint8_t n) { return {Kind::F, 0, n}; }
  constexpr KeyCode() = default;
  constexpr KeyCode(Kind k, char32_t c = 0, std::uint8_t n = 0) : kind(k), ch(c), f(n) {}
  constexpr bool operator==(const KeyCode&) const = default;
};

enum class KeyEventKind : std::uint8_t { Press, Repeat, Release };

struct KeyEvent {
  KeyCode code;
  KeyModifiers modifiers;
  KeyEventKind kind = KeyEventKind::Press;
  std::string_view text;  // of a Paste key: the pasted text, valid while the key is handled

  // A paste goes the road of a key press, so that whatever owns the keys owns the paste; a text input inserts it in
  // one step.
  static constexpr KeyEvent paste(std::string_view pasted) {
    return KeyEvent{KeyCode(KeyCode::Kind::Paste), KeyModifiers(), KeyEventKind::Press, pasted};
  }

  // Key tables compare the modifier set exactly.
  constexpr bool is(KeyCode::Kind k, std::uint8_t mods = KeyModifiers::NONE) const {
    return code.kind == k && modifiers.bits == mods;
  }
  constexpr bool is_char(char32_t c, std::uint8_t mods = KeyModifiers::NONE) const {
    return code.kind == KeyCode::Kind::Char && code.ch == c && modifiers.bits == mods;
  }
  constexpr bool operator==(const KeyEvent&) const = default;
};

enum class MouseButton : std::uint8_t { Left, Right, Middle };
enum class MouseEventKind : std::uint8_t { Down, Up, Drag, Moved, ScrollDown, ScrollUp, ScrollLeft, ScrollRight };

struct MouseEvent {
  MouseEventKind kind = MouseEventKind::Moved;
  MouseButton button = MouseButton::Left;  // of Down, Up and Drag
  std::uint16_t column = 0;                // from 0
  std::uint16_t row = 0;                   // from 0
  KeyModifiers modifiers;
  constexpr bool operator==(const MouseEvent&) const = default;
};

struct ResizeEvent {
  std::uint16_t columns = 0;
  std::uint16_t rows = 0;
  constexpr bool operator==(const ResizeEvent&) const = default;
};
struct FocusGained {
  constexpr bool operator==(const FocusGained&) const = default;
};
struct FocusLost {
  constexpr bool operator==(const FocusLost&) const = default;
};
struct PasteEvent {
  std::string text;  // valid UTF-8
  bool operator==(const PasteEvent&) const = default;
};

using Event = std::variant<KeyEvent, MouseEvent, ResizeEvent, FocusGained, FocusLost, PasteEvent>;

// Readable forms such as "Ctrl+a", "Shift+BackTab", "Alt+Left (release)", "Paste(text)".
std::string describe(const KeyEvent& key);
std::string describe(const Event& event);

}  // namespace velmor::kit
