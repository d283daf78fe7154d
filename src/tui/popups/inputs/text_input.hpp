#pragma once
// A one-line editable text with a cursor, the usual terminal editing keys, an input filter, an optional limit on
// the number of characters, a placeholder and a masked form for passwords. Owners feed it every key first and act
// on the keys it leaves alone (Enter, Esc, Tab, Up, Down...).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tui/kit/buffer.hpp"
#include "tui/kit/input.hpp"
#include "tui/kit/rect.hpp"

namespace velmor {

// Which typed characters an input accepts. Only typing is filtered: text set by the owner is taken as it is.
enum class InputFilter : std::uint8_t {
  Any = 0,
  Digits = 1,           // characters with a Unicode numeric property (0-9, ², ...)
  Letters = 2,          // characters with the Unicode Alphabetic property
  DigitsAndSpaces = 3,  // Digits and U+0020
};

bool input_filter_accepts(InputFilter filter, char32_t c);

// The text (UTF-8) and the cursor, counted in characters (Unicode scalar values) from the start.
struct InputState {
  std::string text;
  std::size_t cursor = 0;
};

class TextInput {
public:
  TextInput() = default;
  // The cursor after the last character.
  explicit TextInput(std::string initial);

  // Applies an editing key; true when the key was consumed (which may change nothing, as for a refused character).
  bool handle(const kit::KeyEvent& key);

  // Draws the line into the first row of `area`, scrolled so that the cursor stays visible. The cursor is the one
  // reversed cell; the terminal's own cursor is never used.
  void render(kit::Rect area, kit::Buffer& buf, bool hide_cursor) const;

  const std::string& value() const { return input_state.text; }
  std::size_t cursor() const;

  // Inserts a pasted text at the cursor in one step, as typing it would: each character through the filter and the
  // limit. A tab or a line break (CR, LF or CRLF) stands for the space between what it separates, and line breaks
  // ending the paste are dropped; other control characters, which typing never inserts, are dropped too.
  void paste(std::string_view text);

  // Owner edits. `insert` honours max_chars but not the filter; false when the character was refused.
  bool insert(char32_t c);
  void insert_text(std::string_view text);
  // The whole text, the cursor after its last character (or at `cursor`, cut to the text).
  void set_value(std::string text);
  void set_value(std::string text, std::size_t cursor);
  // Removes the one character (scalar value) before the cursor.
  void delete_previous_char();

  std::optional<std::size_t> max_chars;  // typed characters are refused once the text holds this many
  InputState input_state;
  std::string placeholder;  // drawn in the subtext style while the text is empty
  InputFilter char_filter = InputFilter::Any;
  bool masked = false;  // drawn as one asterisk per character

private:
  std::size_t cursor_byte() const;
  void set_cursor_byte(std::size_t byte);
  void erase_bytes(std::size_t from, std::size_t to);
  void type(char32_t c);
  bool control_key(char32_t c);
  bool alt_key(char32_t c);
  void move_grapheme(bool forward);
  void delete_grapheme(bool forward);
  void move_word(bool forward);
  void delete_word_before();
};

}  // namespace velmor
