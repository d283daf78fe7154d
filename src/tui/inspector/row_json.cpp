/*
 * Turns one frame row into a JSON tree and supplies the scalar spellings for printing it.
 * row_value wraps the row as a struct value, and any_value_to_json walks that value recursively,
 * sorting the members of each object on the way. Integers too wide for 64 bits and types without a
 * JSON form become strings. The number and quoting functions work on single scalars and share no
 * state with the conversion.
 */
#include "tui/inspector/row_json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/value_text.hpp"
#include "tui/kit/unicode.hpp"
#include "tui/kit/utf8.hpp"
#include "tui/misc/any_value_formatter.hpp"
#include "util/json_text.hpp"

namespace velmor {

using engine::TypeId;
using engine::Value;
using engine::Wide;

namespace {

std::string wide_text(Wide w, bool is_signed) {
  std::string out;
  engine::append_wide(out, w, is_signed);
  return out;
}

JsonValue unsigned_wide(Wide w) {
  // With an empty high half the low half is the whole number. 2^64 has hi = 1 and lo = 0, so it
  // becomes the string "18446744073709551616".
  if (w.hi == 0) return {w.lo};
  return {wide_text(w, false)};
}

JsonValue signed_wide(Wide w) {
  // Joins the halves as unsigned, because the sign sits in the top bit of hi: with all 128 bits
  // set the cast gives -1, which fits the 64-bit form.
  auto v = static_cast<__int128>((static_cast<unsigned __int128>(w.hi) << 64) | w.lo);
  if (v >= std::numeric_limits<std::int64_t>::min() && v <= std::numeric_limits<std::int64_t>::max())
    return {static_cast<std::int64_t>(v)};
  return {wide_text(w, true)};
}

JsonValue wide_of(const Value& v, bool is_signed) {
  const auto* w = std::get_if<Wide>(&v.payload());
  Wide wide = w ? *w : Wide{static_cast<std::uint64_t>(v.as_int64()), 0};
  return is_signed ? signed_wide(wide) : unsigned_wide(wide);
}

// Keys in byte order, each once: a name given twice keeps its later value.
JsonObject object_of(std::vector<JsonMember> members) {
  // The sort must be stable: equal keys stay in field order, so the overwrite below ends with the
  // later one. Members b=1, a=2, b=3 sort to a=2, b=1, b=3 and come out as a=2, b=3.
  std::stable_sort(members.begin(), members.end(),
                   [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; });
  JsonObject out;
  for (auto& m : members) {
    if (!out.empty() && out.back().key == m.key) {
      out.back().value = std::move(m.value);
    } else {
      out.push_back(std::move(m));
    }
  }
  return out;
}

JsonValue text_of(const Value& v) {
  CellFormatter formatter;
  return {std::string(formatter.format_any_value(v))};
}

// The characters YAML gives a meaning at the start of a plain scalar.
constexpr std::string_view INDICATORS = "-?:,[]{}#&*!|>'\"%@`";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// The float syntax: an optional sign, then inf, infinity or nan in any case, or digits with an optional point and
// fraction (at least one digit on either side of the point) and an optional exponent.
bool reads_as_float(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::string rest = lower_ascii(text.substr(i));
  if (rest == "inf" || rest == "infinity" || rest == "nan") return true;
  // Counts digits on both sides of the point together, so "5." and ".5" pass while "." alone
  // fails.
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  // Leftover characters mean it is no number: "1.2.3" stops at the second point and stays plain
  // text.
  return i == text.size();
}

// Steps back from the last byte over UTF-8 continuation bytes (10xxxxxx) to the start of the
// character, looking at four bytes at most, the longest sequence. The text must not be empty.
char32_t last_char(std::string_view text) {
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && text.size() - start < 4) --start;
  return kit::decode_utf8(text, start).code_point;
}

// Decides whether a plain YAML scalar would be misread. The empty text is settled first, since the
// later checks look at its first and last characters. "No", "0x1F", "12" and "a: b" need quotes;
// "a:b" does not, as its colon is neither last nor followed by a space.
bool needs_quotes(std::string_view text) {
  if (text.empty()) return true;
  static constexpr std::array<std::string_view, 14> WORDS = {"y",    "n",    "~",    "no",   "on",    "yes",   "off",
                                                             "null", "true", ".inf", ".nan", "false", "-.inf", "+.inf"};
  std::string lower = lower_ascii(text);
  if (std::find(WORDS.begin(), WORDS.end(), lower) != WORDS.end()) return true;
  if (lower.starts_with("0x") || lower.starts_with("0o")) return true;
  if (reads_as_float(text)) return true;
  if (INDICATORS.find(text[0]) != std::string_view::npos) return true;
  if (kit::is_white_space(kit::decode_utf8(text, 0).code_point) || kit::is_white_space(last_char(text))) return true;
  if (text.back() == ':') return true;
  if (text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos) return true;
  for (std::size_t i = 0; i < text.size();) {
    auto d = kit::decode_utf8(text, i);
    if (kit::is_control(d.code_point)) return true;
    i += d.length;
  }
  return false;
}

}  // namespace

std::optional<Value> row_value(const engine::Frame& frame, std::uint64_t row) {
  if (row >= frame.height()) return std::nullopt;
  auto window = frame.row_window(row, 1);
  if (!window.ok() || window->empty()) return std::nullopt;
  std::vector<engine::Field> fields;
  for (const auto& column : frame.schema()) fields.push_back({column.name, column.dtype});
  // Fields and values are paired by position, so the fields are listed in schema order, the order
  // in which the window is taken to hold the row's values.
  return Value(engine::DataType::structure(std::move(fields)), std::move((*window)[0]));
}

JsonValue any_value_to_json(const Value& v) {
  if (v.is_null()) return {nullptr};
  const auto& t = v.dtype();
  switch (t.id()) {
    case TypeId::Boolean: return {v.as_bool()};
    case TypeId::String: return {std::string(v.as_string())};
    case TypeId::UInt8:
    case TypeId::UInt16:
    case TypeId::UInt32:
    case TypeId::UInt64: return {v.as_uint64()};
    case TypeId::Int8:
    case TypeId::Int16:
    case TypeId::Int32:
    case TypeId::Int64: return {v.as_int64()};
    case TypeId::UInt128: return wide_of(v, false);
    case TypeId::Int128: return wide_of(v, true);
    case TypeId::Float16:
    case TypeId::Float32:
    case TypeId::Float64: {
      double d = v.as_double();
      // JSON has no spelling for infinity or NaN, so both become null. This also keeps them away
      // from json_float, which needs a finite value.
      if (!std::isfinite(d)) return {nullptr};
      return {d};
    }
    case TypeId::List:
    case TypeId::Array: {
      JsonArray items;
      for (const auto& child : v.children()) items.push_back(any_value_to_json(child));
      return {std::move(items)};
    }
    case TypeId::Struct: {
      std::vector<JsonMember> members;
      const auto& fields = t.fields();
      const auto& children = v.children();
      // Stops at the shorter of the two lists, so a field without a value is left out of the
      // object.
      for (std::size_t i = 0; i < fields.size() && i < children.size(); ++i)
        members.push_back({fields[i].name, any_value_to_json(children[i])});
      return {object_of(std::move(members))};
    }
    default: return text_of(v);
  }
}

// Takes the shortest round-trip digits from to_chars in scientific form, then places the decimal
// point itself. The value must be finite, because the split relies on finding an exponent.
std::string json_float(double value) {
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buf[64];
  auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
  std::string_view sci(buf, std::size_t(end - buf));
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  std::size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at))
    if (c != '.') digits += c;
  int exponent = 0;
  // from_chars accepts a minus sign but no plus, so a plus is stepped over. Parsing also drops the
  // padding zero: 1.5e-07 gives exponent -7 and is written as 1.5e-7.
  std::from_chars(sci.data() + e_at + 1 + (sci[e_at + 1] == '+'), sci.data() + sci.size(), exponent);
  std::string out = negative ? "-" : "";
  if (exponent >= -5 && exponent <= 15) {
    if (exponent < 0) {
      // For 0.00015 the digits are "15" and the exponent is -4, so three zeros go between the
      // point and the digits.
      out += "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    } else {
      // The number of digits before the point. 1234.5 has digits "12345" and exponent 3, so four
      // go in front; 1200 has only "12" and is filled up to "1200.0".
      std::size_t whole = std::size_t(exponent) + 1;
      if (digits.size() <= whole) {
        out += digits + std::string(whole - digits.size(), '0') + ".0";
      } else {
        out += digits.substr(0, whole) + "." + digits.substr(whole);
      }
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  out += exponent < 0 ? "e-" : "e+";
  out += std::to_string(std::abs(exponent));
  return out;
}

std::string json_number(const JsonValue& number) {
  if (const auto* u = std::get_if<std::uint64_t>(&number.value)) return std::to_string(*u);
  if (const auto* i = std::get_if<std::int64_t>(&number.value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&number.value)) return json_float(*d);
  // Anything but a number gives the empty text.
  return {};
}

std::string json_quote(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

// A JSON string also reads as a double-quoted YAML scalar, so one quoting function serves both
// formats.
std::string yaml_quote(std::string_view text) { return needs_quotes(text) ? json_quote(text) : std::string(text); }

}  // namespace velmor
