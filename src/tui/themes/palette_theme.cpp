/*
 * Composes the styles of a palette theme from one entry of a constant table. make_palette_styler
 * builds a PaletteTheme, which finds its entry through theme_palette and keeps a reference to it.
 * Each style call then reads colours from that entry and hands them to theme_style::make, so a
 * styler holds no state that changes after construction.
 */
#include <cassert>

#include "tui/themes/palette.hpp"
#include "tui/themes/styler.hpp"
#include "tui/themes/theme_style.hpp"

namespace velmor {
namespace {

using kit::Color;
using kit::Modifier;
using kit::Style;

constexpr ThemePalette kPalettes[] = {
#include "tui/themes/palettes.inc"
};
static_assert(std::size(kPalettes) == kThemeKindCount - 1, "one palette entry per built-in kind");

using theme_style::make;

Color rgb(std::uint32_t v) { return Color::hex(v); }

class PaletteTheme final : public Styler {
public:
  // The reference stays valid for the life of any styler because kPalettes has static storage.
  explicit PaletteTheme(ThemeKind kind) : kind_(kind), p_(theme_palette(kind)) {}

  std::string describe() const override { return std::string(theme_kind_name(kind_)); }
  Style table_header() const override { return make(std::nullopt, rgb(p_.background_color)); }
  Style rows(std::uint64_t i) const override { return make(rgb(p_.foreground_color), rgb(p_.row_backgrounds[i % 2])); }
  Style row_highlight() const override { return make(rgb(p_.row_highlight_foreground), rgb(p_.highlight_color)); }
  Style table_headers(std::uint64_t i) const override {
    // The index wraps over the six colours, so column 7 gets bright_colors[1].
    return make(rgb(p_.bright_colors[i % 6]), std::nullopt, Modifier::BOLD);
  }
  Style table_tags(std::uint64_t i) const override {
    return make(rgb(p_.tag_foreground), rgb(p_.normal_colors[i % 6]));
  }
  Style block() const override { return make(rgb(p_.highlight_color), rgb(p_.background_color)); }
  Style block_tag() const override { return make(rgb(p_.tag_foreground), rgb(p_.highlight_color)); }
  Style text() const override { return make(rgb(p_.foreground_color), rgb(p_.background_color)); }
  Style text_highlighted() const override { return make(rgb(p_.highlight_color), rgb(p_.background_color)); }
  Style subtext() const override { return make(rgb(p_.subtext_color), rgb(p_.background_color)); }
  Style error() const override { return make(rgb(p_.foreground_color), rgb(p_.error_background)); }
  Style chart(std::uint64_t i) const override {
    return make(rgb(p_.normal_colors[i % 6]), std::nullopt, Modifier::BOLD);
  }
  // Uses the same background and parity as rows, so the stripe of a row runs on through its
  // gutter.
  Style gutter(std::uint64_t i) const override { return make(rgb(p_.subtext_color), rgb(p_.row_backgrounds[i % 2])); }
  Style background() const override { return make(std::nullopt, rgb(p_.background_color)); }

private:
  ThemeKind kind_;
  const ThemePalette& p_;
};

}  // namespace

const ThemePalette& theme_palette(ThemeKind kind) {
  assert(kind != ThemeKind::Custom && kind != ThemeKind::Terminal && "only palette themes have a palette");
  // The enumerator's value is the index, so palettes.inc must list its entries in ThemeKind order;
  // the static_assert checks their number but not their order.
  return kPalettes[static_cast<std::size_t>(kind)];
}

std::shared_ptr<const Styler> make_palette_styler(ThemeKind kind) { return std::make_shared<PaletteTheme>(kind); }

}  // namespace velmor
