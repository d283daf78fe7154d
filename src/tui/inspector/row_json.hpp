#pragma once
// A row of a frame as a JSON value: an object keyed by column name, nested values as arrays and objects, and the
// scalar forms of the row inspector (numbers as numbers where they fit, everything else as its whole text).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/frame.hpp"
#include "engine/value.hpp"

namespace velmor {

struct JsonValue;
struct JsonMember;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<JsonMember>;  // keys unique, in byte order

struct JsonValue {
  std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string, JsonArray, JsonObject> value;
  bool operator==(const JsonValue&) const = default;
};

struct JsonMember {
  std::string key;
  JsonValue value;
  bool operator==(const JsonMember&) const = default;
};

// A struct value with one field per column (named after it) holding the row's values; none for a row at or beyond
// the height, or when the row cannot be read.
std::optional<engine::Value> row_value(const engine::Frame& frame, std::uint64_t row);

JsonValue any_value_to_json(const engine::Value& value);

// A number as the JSON writer writes it: integers in decimal; floats in their shortest round-trip digits, positional
// for decimal exponents from -5 to 15 (whole numbers with ".0"), else in exponent form such as 1e+16 or 1.5e-7.
std::string json_number(const JsonValue& number);
std::string json_float(double value);

// The text as a JSON string: quoted, with the short escapes and \u00XX for the other control bytes; a byte that
// starts no well-formed UTF-8 sequence becomes U+FFFD, so the text always parses.
std::string json_quote(std::string_view text);
// The text as YAML writes it: plain unless it would read as something else (a number, a boolean, null, an
// indicator, a comment...) or holds control characters, then as a JSON string.
std::string yaml_quote(std::string_view text);

}  // namespace velmor
