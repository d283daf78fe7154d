#pragma once
// The catalogue of colour themes: every built-in theme in byte order of its name, then the user-defined Custom.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmor {

enum class ThemeKind : std::uint16_t {
#include "tui/themes/theme_kinds.inc"
  Custom,
};

inline constexpr std::size_t kThemeKindCount = static_cast<std::size_t>(ThemeKind::Custom) + 1;

// The name shown in the theme selector and stored under `theme` in config.toml.
std::string_view theme_kind_name(ThemeKind kind);
// Exact, case-sensitive lookup over every built-in name and "Custom".
std::optional<ThemeKind> theme_kind_from_name(std::string_view name);

struct Theme;
// A new theme object of that kind; Custom reads theme.toml afresh. Never fails.
Theme build_theme(ThemeKind kind);

}  // namespace velmor
