#pragma once
// The process-wide settings every part of the program reads: the current theme and the HTTP settings (each behind
// a read-write lock) and three atomic flags. They are created once: by install_settings at start-up, or with the
// defaults by whatever reads them first.

#include <cstdint>

#include "config/app_config.hpp"

namespace velmor {

// Makes `config` the settings unless they exist already, in which case it is dropped.
void install_settings(AppConfig config);

// What the settings hold when something reads them before install_settings.
AppConfig default_settings();

// Replaces every setting: the theme, then the HTTP settings, then the three flags.
void replace_settings(AppConfig config);

// Replaces the current theme; the previous styler lives on while anybody else holds it.
void set_theme(Theme theme);

// Read access to the current theme, one style question at a time: each call holds the read lock for that question
// only, so any number of them may appear in one expression.
class CurrentTheme {
public:
  kit::Style table_header() const;
  kit::Style rows(std::uint64_t index) const;
  kit::Style row_highlight() const;
  kit::Style table_headers(std::uint64_t index) const;
  kit::Style table_tags(std::uint64_t index) const;
  kit::Style block() const;
  kit::Style block_tag() const;
  kit::Style text() const;
  kit::Style text_highlighted() const;
  kit::Style subtext() const;
  kit::Style error() const;
  kit::Style chart(std::uint64_t index) const;
  kit::Style gutter(std::uint64_t index) const;
  kit::Style background() const;
  ThemeKind kind() const;
};

inline CurrentTheme current_theme() { return {}; }

// A shared copy of the current theme, for holding on to it (the theme selector's Escape).
Theme current_theme_value();

// A copy of the HTTP settings, taken under their read lock.
HttpConfig http_config();

bool show_table_row_numbers();
bool use_nerd_font();
std::int8_t fp_precision();  // negative: unset

void set_show_table_row_numbers(bool on);
void set_use_nerd_font(bool on);
void set_fp_precision(std::int8_t precision);

// Palette toggles: each flips its flag atomically, so a toggle never loses a concurrent change. Return the new
// value.
bool toggle_show_table_row_numbers();
bool toggle_use_nerd_font();

}  // namespace velmor
