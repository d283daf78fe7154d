#pragma once
// The user-defined theme: one key per style question in theme.toml, with defaults for what is missing.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/kit/style.hpp"
#include "util/error.hpp"

namespace velmor {

class Styler;

// Fields in the order the default file is written; the indexed lists are taken modulo their length.
struct Custom {
  kit::Style table_header;
  std::vector<kit::Style> table_headers;
  std::vector<kit::Style> rows;
  kit::Style row_highlight;
  std::vector<kit::Style> table_tags;
  kit::Style block;
  kit::Style block_tag;
  kit::Style text;
  kit::Style text_highlighted;
  kit::Style subtext;
  kit::Style error;
  kit::Style gutter;  // one style for every row index
  std::vector<kit::Style> chart;
  kit::Style background;

  bool operator==(const Custom&) const = default;
};

Custom default_custom_theme();

// theme.toml beside config.toml; "Home dir not found" without a home directory.
Result<std::filesystem::path> theme_file_path();

// Reads theme.toml; a missing file is created with the defaults (its folder is not), an unusable one yields the
// defaults and is left alone. Never fails and never reports.
Custom load_custom_theme();

// The record a theme.toml text describes, or none when the text is unusable as a whole.
std::optional<Custom> read_custom_theme(std::string_view toml_text);

// The written form of a record, in field order, which read_custom_theme reads back.
std::string custom_theme_text(const Custom& theme);

std::optional<kit::Color> parse_theme_color(std::string_view text);
std::optional<kit::Modifier> parse_theme_modifier(std::string_view text);

std::shared_ptr<const Styler> make_custom_styler(Custom theme);

}  // namespace velmor
