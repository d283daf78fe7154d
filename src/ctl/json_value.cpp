/*
 * Turns numbers into finished JSON text and prints a value tree with indentation. Each factory
 * settles a number's digits when the value is made, so printing only copies them. pretty_json
 * starts write_pretty at level 0; arrays and objects go on to write_container, whose callback
 * calls write_pretty again one level deeper, everything appending to one string.
 */
#include "ctl/json_value.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "ctl/engine_forms.hpp"
#include "engine/value_text.hpp"
#include "util/json_text.hpp"

namespace velmor::ctl {

namespace {

void indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); }

void write_pretty(std::string& out, const JsonValue& value, int level);

// `level` is the depth of the line that holds the opening bracket: items sit one step deeper and
// the closing bracket returns to it. `item` writes the element alone, without indent, comma or
// line feed.
template <typename Items, typename WriteItem>
void write_container(std::string& out, const Items& items, char open, char close, int level, WriteItem item) {
  out.push_back(open);
  if (items.empty()) {
    out.push_back(close);
    return;
  }
  out.push_back('\n');
  for (std::size_t i = 0; i < items.size(); ++i) {
    indent(out, level + 1);
    item(items[i]);
    if (i + 1 < items.size()) out.push_back(',');
    out.push_back('\n');
  }
  indent(out, level);
  out.push_back(close);
}

void write_pretty(std::string& out, const JsonValue& value, int level) {
  const auto& data = value.data();
  if (std::holds_alternative<std::nullptr_t>(data)) {
    out += "null";
  } else if (const auto* b = std::get_if<bool>(&data)) {
    out += *b ? "true" : "false";
  } else if (const auto* n = std::get_if<JsonNumber>(&data)) {
    out += n->text;
  } else if (const auto* s = std::get_if<std::string>(&data)) {
    append_terminal_json_string(out, *s);
  } else if (const auto* a = std::get_if<JsonArray>(&data)) {
    write_container(out, *a, '[', ']', level, [&](const JsonValue& v) { write_pretty(out, v, level + 1); });
  } else {
    // Reached without a test, so a type added to Data needs its own branch above, or std::get
    // throws for it.
    write_container(out, std::get<JsonObject>(data), '{', '}', level, [&](const JsonMember& m) {
      append_terminal_json_string(out, m.key);
      out += ": ";
      write_pretty(out, m.value, level + 1);
    });
  }
}

}  // namespace

JsonValue JsonValue::integer(Int128 v) {
  std::string text;
  auto bits = static_cast<UInt128>(v);
  // Low word first. -1 has the same two all-ones words as the largest unsigned value; only the
  // last argument differs.
  engine::append_wide(text, {static_cast<std::uint64_t>(bits), static_cast<std::uint64_t>(bits >> 64)}, true);
  return JsonValue(JsonNumber{std::move(text)});
}

JsonValue JsonValue::unsigned_integer(UInt128 v) {
  std::string text;
  engine::append_wide(text, {static_cast<std::uint64_t>(v), static_cast<std::uint64_t>(v >> 64)}, false);
  return JsonValue(JsonNumber{std::move(text)});
}

JsonValue JsonValue::float64(double v) {
  // nullptr matches the std::nullptr_t constructor exactly, so the const char* one is not chosen.
  if (!std::isfinite(v)) return nullptr;
  std::string text;
  engine::append_float(text, v);
  return JsonValue(JsonNumber{std::move(text)});
}

JsonValue JsonValue::float32(float v) {
  if (!std::isfinite(v)) return nullptr;
  std::string text;
  engine::append_float(text, v);
  return JsonValue(JsonNumber{std::move(text)});
}

JsonValue JsonValue::float16(std::uint16_t bits) {
  double v = double_from_half(bits);
  if (!std::isfinite(v)) return nullptr;
  // Half precision needs at most five significant digits: the fewest that read back to the same bits make a
  // short decimal, written in the same form as the other widths.
  char buffer[64];
  // The half nearest 0.1 is 0.0999755859375. One digit gives "0.1", which rounds back to the same
  // bits, so 0.1 is written; passing v itself to float64 would write the long form.
  for (int digits = 1; digits <= 5; ++digits) {
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, digits);
    if (ec != std::errc{}) break;
    double decimal = std::strtod(std::string(buffer, end).c_str(), nullptr);
    if (half_from_double(decimal) == bits) return float64(decimal);
  }
  // Every half fits a float exactly, so this cast loses nothing.
  return float32(static_cast<float>(v));
}

JsonValue json_tagged(std::string key, JsonValue value) {
  JsonObject object;
  object.push_back({std::move(key), std::move(value)});
  return object;
}

std::string pretty_json(const JsonValue& value) {
  std::string out;
  write_pretty(out, value, 0);
  return out;
}

}  // namespace velmor::ctl
