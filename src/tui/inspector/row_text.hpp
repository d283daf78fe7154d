#pragma once
// The texts of a row's JSON value: pretty-printed JSON (two spaces per level) or YAML, as themed lines for the
// inspector panel and as the plain text that is copied. Both come from the same lines, so what is copied is what is
// shown.

#include <cstddef>
#include <string>
#include <vector>

#include "engine/value.hpp"
#include "tui/inspector/row_json.hpp"
#include "tui/kit/text.hpp"
#include "util/error.hpp"

namespace velmor {

enum class InspectorFormat { Json, Yaml };

using StyledLines = std::vector<std::vector<kit::Span>>;

// Append the value's text to `lines` at indentation `depth`, continuing the last line; the caller starts with one
// empty line and depth 0. Keys take the theme's header style of their position in their object, scalars the text
// style, null the subtext style in italics, and punctuation and indentation the subtext style.
void json_text(const JsonValue& value, std::size_t depth, StyledLines& lines);
void yaml_text(const JsonValue& value, std::size_t depth, StyledLines& lines);

// The lines of the whole document of `value` in `format`.
StyledLines document_lines(const JsonValue& value, InspectorFormat format);

// The plain text that is copied: the lines joined by line feeds, none at the end.
Result<std::string> row_text(const engine::Value& row, InspectorFormat format);

}  // namespace velmor
