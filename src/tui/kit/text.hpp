#pragma once
// Styled text: a Span is a run of one style, a Line a row of spans, a Text a list of lines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/kit/rect.hpp"
#include "tui/kit/style.hpp"

namespace velmor::kit {

class Buffer;

enum class Alignment : std::uint8_t { Left, Center, Right };

struct Span {
  std::string content;
  Style style;

  Span() = default;
  Span(std::string text, Style s = {}) : content(std::move(text)), style(s) {}
  Span(std::string_view text, Style s = {}) : content(text), style(s) {}
  Span(const char* text, Style s = {}) : content(text), style(s) {}

  std::size_t width() const;
  bool operator==(const Span&) const = default;
};

struct Line {
  std::vector<Span> spans;
  Style style;
  std::optional<Alignment> alignment;

  Line() = default;
  Line(std::vector<Span> s, Style st = {}) : spans(std::move(s)), style(st) {}
  Line(Span s) { spans.push_back(std::move(s)); }
  Line(std::string text, Style st = {}) : style(st) { spans.emplace_back(std::move(text)); }
  Line(std::string_view text, Style st = {}) : style(st) { spans.emplace_back(text); }
  Line(const char* text, Style st = {}) : style(st) { spans.emplace_back(text); }

  Line& align(Alignment a) & {
    alignment = a;
    return *this;
  }
  Line&& align(Alignment a) && {
    alignment = a;
    return std::move(*this);
  }
  Line& push(Span s) {
    spans.push_back(std::move(s));
    return *this;
  }

  std::size_t width() const;
  // The line's text without styles.
  std::string plain() const;

  // One row: the line's style over the whole row, the spans placed by the alignment (left when unset). A line
  // wider than the area keeps its beginning when left-aligned, its end when right-aligned, and loses equal parts
  // at both ends when centred.
  void render(Rect area, Buffer& buf) const;
  void render_aligned(Rect area, Buffer& buf, Alignment fallback) const;

  bool operator==(const Line&) const = default;
};

struct Text {
  std::vector<Line> lines;
  Style style;
  std::optional<Alignment> alignment;

  Text() = default;
  Text(std::vector<Line> l, Style st = {}) : lines(std::move(l)), style(st) {}
  Text(Line l) { lines.push_back(std::move(l)); }
  Text(Span s) { lines.emplace_back(std::move(s)); }
  // Split at line feeds (a carriage return before one goes with it); "" gives one empty line, and a final line
  // break opens no further line.
  Text(std::string_view text, Style st = {});
  Text(const std::string& text, Style st = {}) : Text(std::string_view(text), st) {}
  Text(const char* text, Style st = {}) : Text(std::string_view(text), st) {}

  Text& align(Alignment a) & {
    alignment = a;
    return *this;
  }
  Text&& align(Alignment a) && {
    alignment = a;
    return std::move(*this);
  }

  std::size_t width() const;  // widest line
  std::size_t height() const { return lines.size(); }

  // Lines top down, without wrapping, each aligned by its own alignment, else the text's (left when unset).
  void render(Rect area, Buffer& buf) const;

  bool operator==(const Text&) const = default;
};

}  // namespace velmor::kit
