#pragma once
// One screen cell: a grapheme cluster, the cells it takes, and its resolved colours and attributes.

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "tui/kit/style.hpp"

namespace velmor::kit {

// What a control character is drawn as: it never reaches the terminal as it is.
inline constexpr std::string_view CONTROL_PLACEHOLDER = "\xEF\xBF\xBD";  // U+FFFD

class Cell {
 public:
  // Longer clusters (long joiner sequences, piles of combining marks) keep their leading scalar values.
  static constexpr std::size_t MAX_SYMBOL_BYTES = 30;

  Cell() { set_symbol(" ", 1); }

  std::string_view symbol() const { return {bytes_.data(), len_}; }
  // 0 for the continuation cell behind a wide cluster, else the cells the cluster takes.
  std::uint8_t width() const { return width_; }
  bool is_continuation() const { return width_ == 0; }

  Color fg = Color::reset();
  Color bg = Color::reset();
  Color underline_color = Color::reset();
  Modifier modifier;

  // The cell's look as a style with every colour present.
  Style style() const {
    Style s;
    s.fg = fg;
    s.bg = bg;
    s.underline_color = underline_color;
    s.add_modifier = modifier;
    return s;
  }
  Cell& set_style(const Style& s) {
    if (s.fg) fg = *s.fg;
    if (s.bg) bg = *s.bg;
    if (s.underline_color) underline_color = *s.underline_color;
    modifier = modifier.without(s.sub_modifier) | s.add_modifier;
    return *this;
  }
  // Back to a blank cell in the terminal's default colours.
  void reset() { *this = Cell(); }

  bool operator==(const Cell& o) const {
    return len_ == o.len_ && width_ == o.width_ && fg == o.fg && bg == o.bg && underline_color == o.underline_color &&
           modifier == o.modifier && std::memcmp(bytes_.data(), o.bytes_.data(), len_) == 0;
  }

 private:
  friend class Buffer;
  // Only the buffer sets symbols: it keeps every wide cluster followed by its continuation cells.
  void set_symbol(std::string_view s, std::uint8_t width) {
    if (s.size() > MAX_SYMBOL_BYTES) s = cut(s);
    std::memcpy(bytes_.data(), s.data(), s.size());
    len_ = std::uint8_t(s.size());
    width_ = width;
  }
  void set_continuation() {
    len_ = 0;
    width_ = 0;
  }
  static std::string_view cut(std::string_view s) {
    std::size_t n = MAX_SYMBOL_BYTES;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
  }

  std::array<char, MAX_SYMBOL_BYTES> bytes_{};
  std::uint8_t len_ = 0;
  std::uint8_t width_ = 1;
};

}  // namespace velmor::kit
