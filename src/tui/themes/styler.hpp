#pragma once
// The style interface of a colour theme and the value that holds the current one.

#include <cstdint>
#include <memory>
#include <string>

#include "tui/kit/style.hpp"
#include "tui/themes/theme_kind.hpp"

namespace velmor {

// Fifteen operations, in this order. Every index is valid: each theme maps it into its own lists. The style
// operations are pure and cheap: drawing asks them per row, per column and per widget in every frame.
class Styler {
public:
  virtual ~Styler() = default;

  // A debug text; a built-in theme writes exactly its name.
  virtual std::string describe() const = 0;
  virtual kit::Style table_header() const = 0;
  virtual kit::Style rows(std::uint64_t index) const = 0;
  virtual kit::Style row_highlight() const = 0;
  virtual kit::Style table_headers(std::uint64_t index) const = 0;
  virtual kit::Style table_tags(std::uint64_t index) const = 0;
  virtual kit::Style block() const = 0;
  virtual kit::Style block_tag() const = 0;
  virtual kit::Style text() const = 0;
  virtual kit::Style text_highlighted() const = 0;
  virtual kit::Style subtext() const = 0;
  virtual kit::Style error() const = 0;
  virtual kit::Style chart(std::uint64_t index) const = 0;
  virtual kit::Style gutter(std::uint64_t index) const = 0;
  virtual kit::Style background() const = 0;
};

// A shared styler with its kind; copying shares the styler.
struct Theme {
  std::shared_ptr<const Styler> styler;
  ThemeKind kind = ThemeKind::Monokai;
};

}  // namespace velmor
