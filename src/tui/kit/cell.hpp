#pragma once
// One screen cell: a grapheme cluster, the cells it takes, and its resolved colours and attributes.
// Cells are small (22 bytes) because every frame resets, styles and compares two full screens of them: short
// clusters are stored in the cell, longer ones (flags, joined emoji, piles of combining marks) are interned
// process-wide, so that equal cells are always equal bytes.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "tui/kit/style.hpp"

namespace velmor::kit {

// What a control character is drawn as: it never reaches the terminal as it is.
inline constexpr std::string_view CONTROL_PLACEHOLDER = "\xEF\xBF\xBD";  // U+FFFD

namespace detail {
// The id of an interned cluster; false once the table is full (then callers keep a shortened cluster).
bool intern_symbol(std::string_view symbol, std::uint32_t& id);
std::string_view interned_symbol(std::uint32_t id);
}  // namespace detail

class Cell {
public:
  static constexpr std::size_t INLINE_BYTES = 6;

  Cell() { set_symbol(" ", 1); }

  Color fg = Color::reset();
  Color bg = Color::reset();
  Color underline_color = Color::reset();
  Modifier modifier;

  std::string_view symbol() const {
    if (len_ == INTERNED) return detail::interned_symbol(load<std::uint32_t>(bytes_));
    return {bytes_, len_};
  }
  // 0 for the continuation cell behind a wide cluster, else the cells the cluster takes.
  std::uint8_t width() const { return width_; }
  bool is_continuation() const { return width_ == 0; }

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

  // Unused symbol bytes are kept zero and the layout has no padding, so equal cells are equal bytes.
  bool operator==(const Cell& o) const {
    const char* a = reinterpret_cast<const char*>(this);
    const char* b = reinterpret_cast<const char*>(&o);
    return ((load<std::uint64_t>(a) ^ load<std::uint64_t>(b)) |
            (load<std::uint64_t>(a + 8) ^ load<std::uint64_t>(b + 8)) |
            (load<std::uint64_t>(a + 14) ^ load<std::uint64_t>(b + 14))) == 0;
  }

private:
  friend class Buffer;
  static constexpr std::uint8_t INTERNED = 0xFF;

  template <typename T>
  static T load(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }

  // Only the buffer sets symbols: it keeps every wide cluster followed by its continuation cells.
  void set_symbol(std::string_view s, std::uint8_t width) {
    std::memset(bytes_, 0, INLINE_BYTES);
    width_ = width;
    std::uint32_t id;
    if (s.size() > INLINE_BYTES && detail::intern_symbol(s, id)) {
      std::memcpy(bytes_, &id, sizeof id);
      len_ = INTERNED;
      return;
    }
    if (s.size() > INLINE_BYTES) s = cut(s);
    std::memcpy(bytes_, s.data(), s.size());
    len_ = std::uint8_t(s.size());
  }
  void set_ascii(char c) {
    std::memset(bytes_, 0, INLINE_BYTES);
    bytes_[0] = c;
    len_ = 1;
    width_ = 1;
  }
  void set_continuation() {
    std::memset(bytes_, 0, INLINE_BYTES);
    len_ = 0;
    width_ = 0;
  }
  // The leading scalar values that fit inline.
  static std::string_view cut(std::string_view s) {
    std::size_t n = INLINE_BYTES;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
  }

  char bytes_[INLINE_BYTES]{};
  std::uint8_t len_ = 0;
  std::uint8_t width_ = 1;
};
static_assert(sizeof(Cell) == 22, "Cell must have no padding and the size its equality reads");

}  // namespace velmor::kit
