/*
 * Prints a JSON tree as styled spans, in JSON or YAML layout. document_lines starts with one empty
 * line and hands it to json_text or yaml_text, which append to the last line and recurse for
 * nested values. Both try put_leaf first, so the code after it deals with non-empty containers
 * alone. row_text runs the same path and drops the styles.
 */
#include "tui/inspector/row_text.hpp"

#include "config/settings.hpp"

namespace velmor {
namespace {

kit::Style null_style() { return current_theme().subtext().add(kit::Modifier::ITALIC); }

// Appends to the last line, so `lines` must hold at least one.
void put(StyledLines& lines, std::string text, kit::Style style) { lines.back().emplace_back(std::move(text), style); }
void punctuation(StyledLines& lines, std::string text) { put(lines, std::move(text), current_theme().subtext()); }
void new_line(StyledLines& lines, std::size_t depth) {
  lines.emplace_back();
  if (depth > 0) punctuation(lines, std::string(depth * 2, ' '));
}

bool is_empty_container(const JsonValue& v) {
  if (const auto* a = std::get_if<JsonArray>(&v.value)) return a->empty();
  if (const auto* o = std::get_if<JsonObject>(&v.value)) return o->empty();
  return false;
}

bool is_container(const JsonValue& v) {
  return std::holds_alternative<JsonArray>(v.value) || std::holds_alternative<JsonObject>(v.value);
}

// Scalars, null and empty containers: one span. `quote` writes strings.
template <typename Quote>
bool put_leaf(const JsonValue& v, StyledLines& lines, Quote&& quote) {
  if (std::holds_alternative<std::nullptr_t>(v.value)) {
    put(lines, "null", null_style());
  } else if (const auto* b = std::get_if<bool>(&v.value)) {
    put(lines, *b ? "true" : "false", current_theme().text());
  } else if (const auto* s = std::get_if<std::string>(&v.value)) {
    put(lines, quote(*s), current_theme().text());
  } else if (std::holds_alternative<JsonArray>(v.value)) {
    if (!is_empty_container(v)) return false;
    punctuation(lines, "[]");
  } else if (std::holds_alternative<JsonObject>(v.value)) {
    if (!is_empty_container(v)) return false;
    punctuation(lines, "{}");
  } else {
    // What remains of the variant are the three number types, the ones json_number can write.
    put(lines, json_number(v), current_theme().text());
  }
  return true;
}

}  // namespace

// The opening bracket continues the current line, and the closing one goes on its own line at
// `depth`. The array [1,2] at depth 0 gives the lines "[", "  1,", "  2" and "]".
void json_text(const JsonValue& value, std::size_t depth, StyledLines& lines) {
  if (put_leaf(value, lines, json_quote)) return;
  if (const auto* items = std::get_if<JsonArray>(&value.value)) {
    punctuation(lines, "[");
    for (std::size_t i = 0; i < items->size(); ++i) {
      new_line(lines, depth + 1);
      json_text((*items)[i], depth + 1, lines);
      if (i + 1 < items->size()) punctuation(lines, ",");
    }
    // Back at the container's own depth, so the closing bracket lines up with the line that opened
    // it.
    new_line(lines, depth);
    punctuation(lines, "]");
    return;
  }
  const auto& members = std::get<JsonObject>(value.value);
  punctuation(lines, "{");
  for (std::size_t i = 0; i < members.size(); ++i) {
    new_line(lines, depth + 1);
    put(lines, json_quote(members[i].key), current_theme().table_headers(i));
    punctuation(lines, ": ");
    json_text(members[i].value, depth + 1, lines);
    if (i + 1 < members.size()) punctuation(lines, ",");
  }
  new_line(lines, depth);
  punctuation(lines, "}");
}

// The first item or member continues the current line and later ones start at `depth`, so the
// caller must already have placed the cursor there.
void yaml_text(const JsonValue& value, std::size_t depth, StyledLines& lines) {
  if (put_leaf(value, lines, yaml_quote)) return;
  if (const auto* items = std::get_if<JsonArray>(&value.value)) {
    for (std::size_t i = 0; i < items->size(); ++i) {
      if (i > 0) new_line(lines, depth);
      punctuation(lines, "- ");
      // The two columns of "- " equal one level of indentation, so a nested value's later lines
      // align with its first. [[1,2],3] gives "- - 1", "  - 2" and "- 3".
      yaml_text((*items)[i], depth + 1, lines);
    }
    return;
  }
  const auto& members = std::get<JsonObject>(value.value);
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i > 0) new_line(lines, depth);
    put(lines, yaml_quote(members[i].key), current_theme().table_headers(i));
    punctuation(lines, ":");
    const JsonValue& v = members[i].value;
    // A container with content moves to the next line, one level deeper; scalars, [] and {} stay
    // beside the key. {"a":[1]} gives "a:" and then "  - 1".
    if (is_container(v) && !is_empty_container(v)) {
      new_line(lines, depth + 1);
    } else {
      punctuation(lines, " ");
    }
    yaml_text(v, depth + 1, lines);
  }
}

StyledLines document_lines(const JsonValue& value, InspectorFormat format) {
  StyledLines lines(1);
  if (format == InspectorFormat::Yaml) {
    yaml_text(value, 0, lines);
  } else {
    json_text(value, 0, lines);
  }
  return lines;
}

Result<std::string> row_text(const engine::Value& row, InspectorFormat format) {
  std::string out;
  auto lines = document_lines(any_value_to_json(row), format);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    for (const auto& span : lines[i]) out += span.content;
  }
  return out;
}

}  // namespace velmor
