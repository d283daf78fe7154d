#pragma once
// Colours, text attributes and the style value that every drawing call and every theme speaks.

#include <cstdint>
#include <optional>

namespace velmor::kit {

struct Color {
  // The order is the numbering of the forms: Reset, the sixteen named colours, Rgb, Indexed.
  enum class Kind : std::uint8_t {
    Reset,
    Black,
    Red,
    Green,
    Yellow,
    Blue,
    Magenta,
    Cyan,
    Gray,
    DarkGray,
    LightRed,
    LightGreen,
    LightYellow,
    LightBlue,
    LightMagenta,
    LightCyan,
    White,
    Rgb,
    Indexed,
  };
  Kind kind = Kind::Reset;
  std::uint8_t r = 0, g = 0, b = 0;  // Rgb channels; r is the palette index for Indexed

  static constexpr Color named(Kind k) { return Color{k, 0, 0, 0}; }
  static constexpr Color rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return Color{Kind::Rgb, red, green, blue};
  }
  // 0xRRGGBB
  static constexpr Color hex(std::uint32_t v) {
    return rgb(std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v));
  }
  static constexpr Color indexed(std::uint8_t index) { return Color{Kind::Indexed, index, 0, 0}; }
  static constexpr Color reset() { return Color{}; }

  constexpr bool operator==(const Color&) const = default;
};

// A 16-bit set of text attributes.
struct Modifier {
  std::uint16_t bits = 0;

  static constexpr std::uint16_t BOLD = 0x1;
  static constexpr std::uint16_t DIM = 0x2;
  static constexpr std::uint16_t ITALIC = 0x4;
  static constexpr std::uint16_t UNDERLINED = 0x8;
  static constexpr std::uint16_t SLOW_BLINK = 0x10;
  static constexpr std::uint16_t RAPID_BLINK = 0x20;
  static constexpr std::uint16_t REVERSED = 0x40;
  static constexpr std::uint16_t HIDDEN = 0x80;
  static constexpr std::uint16_t CROSSED_OUT = 0x100;

  constexpr Modifier() = default;
  constexpr Modifier(std::uint16_t b) : bits(b) {}
  constexpr bool contains(Modifier m) const { return (bits & m.bits) == m.bits; }
  constexpr bool empty() const { return bits == 0; }
  constexpr Modifier operator|(Modifier m) const { return Modifier(std::uint16_t(bits | m.bits)); }
  constexpr Modifier without(Modifier m) const { return Modifier(std::uint16_t(bits & ~m.bits)); }
  constexpr bool operator==(const Modifier&) const = default;
};

// Applied over a cell: present colours replace the cell's, attributes gain add_modifier and lose sub_modifier.
struct Style {
  std::optional<Color> fg;
  std::optional<Color> bg;
  std::optional<Color> underline_color;
  Modifier add_modifier;
  Modifier sub_modifier;

  constexpr Style& set_fg(Color c) {
    fg = c;
    return *this;
  }
  constexpr Style& set_bg(Color c) {
    bg = c;
    return *this;
  }
  constexpr Style& add(Modifier m) {
    add_modifier = add_modifier | m;
    sub_modifier = sub_modifier.without(m);
    return *this;
  }
  constexpr Style& remove(Modifier m) {
    sub_modifier = sub_modifier | m;
    add_modifier = add_modifier.without(m);
    return *this;
  }

  // This style laid over `base`: what a cell styled `base` looks like after `*this` is applied.
  constexpr Style patched_onto(const Style& base) const {
    Style out = base;
    if (fg) out.fg = fg;
    if (bg) out.bg = bg;
    if (underline_color) out.underline_color = underline_color;
    out.add_modifier = base.add_modifier.without(sub_modifier) | add_modifier;
    out.sub_modifier = base.sub_modifier.without(add_modifier) | sub_modifier;
    return out;
  }

  constexpr bool operator==(const Style&) const = default;
};

}  // namespace velmor::kit
