/*
 * Turns engine values into display text. format_value shortens containers and binary data to a
 * count and texts to their first line, and leaves other types to format_any_value, which writes
 * values out in full. Most results are built in the formatter's one buffer, which fresh() clears
 * at the start of a call, while append_any adds nested values to it recursively without clearing.
 */
#include "tui/misc/any_value_formatter.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "config/settings.hpp"
#include "engine/value_text.hpp"

namespace velmor {

using engine::TimeText;
using engine::TimeUnit;
using engine::TypeId;
using engine::Value;
using engine::Wide;

namespace {

void append_int(std::string& out, std::int64_t v) {
  // The longest 64-bit integer takes 20 characters, sign included, so the conversion cannot run
  // out of room and r.ptr marks the end of the digits.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_uint(std::string& out, std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_hex_bytes(std::string& out, std::string_view bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Separates bytes with single spaces: 0x0A 0xFF gives "0a ff".
    if (i) out += ' ';
    // Plain char may be signed, and a byte from 0x80 up would then give a negative index into
    // DIGITS.
    auto b = static_cast<unsigned char>(bytes[i]);
    out += DIGITS[b >> 4];
    out += DIGITS[b & 0xF];
  }
}

void append_count(std::string& out, const char* open, std::uint64_t n, const char* close) {
  out += open;
  append_uint(out, n);
  out += close;
}

// An id outside the category list gives an empty text instead of reading past the list.
std::string_view category_text(const Value& v) {
  const auto& cats = v.dtype().categories();
  std::uint64_t id = v.as_uint64(cats.size());
  return id < cats.size() ? std::string_view(cats[id]) : std::string_view();
}

// Enum is left out because its text comes from the type's category list through category_text, not
// from as_string.
bool is_text_kind(TypeId id) { return id == TypeId::String || id == TypeId::Categorical || id == TypeId::Unknown; }

}  // namespace

// A setting of 0 is a real precision, meaning no decimals; only negative values mean none. The
// largest possible setting is 127.
Precision precision_from_setting(std::int8_t setting) {
  if (setting < 0) return std::nullopt;
  return static_cast<std::uint8_t>(setting);
}

Precision current_precision() { return precision_from_setting(fp_precision()); }

// "ab\r\ncd" finds the line feed at 3, steps back over the carriage return and appends "ab". A
// text that starts with a line feed appends nothing, and a carriage return elsewhere is kept.
void push_first_line(std::string& buffer, std::string_view text) {
  std::size_t end = text.find('\n');
  if (end == std::string_view::npos) {
    end = text.size();
  } else if (end > 0 && text[end - 1] == '\r') {
    --end;
  }
  push_without_tabs(buffer, text.substr(0, end));
}

void push_without_tabs(std::string& buffer, std::string_view text) {
  if (text.empty()) return;
  // Only the part appended here is searched for tabs, so what the buffer held before stays as it
  // was.
  std::size_t start = buffer.size();
  buffer.append(text);
  if (std::memchr(text.data(), '\t', text.size()) == nullptr) return;
  for (std::size_t i = start; i < buffer.size(); ++i)
    if (buffer[i] == '\t') buffer[i] = ' ';
}

// Clearing keeps the string's capacity, which is what spares later calls an allocation. Because it
// happens before the new text is appended, a text passed to this formatter must not be a view of
// its own buffer.
std::string& CellFormatter::fresh() {
  buffer_.clear();
  return buffer_;
}

std::string_view CellFormatter::first_line(std::string_view text) {
  push_first_line(fresh(), text);
  return buffer_;
}

std::string_view CellFormatter::format_int(std::int64_t value) {
  append_int(fresh(), value);
  return buffer_;
}

std::string_view CellFormatter::format_uint(std::uint64_t value) {
  append_uint(fresh(), value);
  return buffer_;
}

// Without a tab the result points at the caller's bytes and lives only as long as they do; with
// one it points into the buffer and lasts until the next call.
std::string_view CellFormatter::whole_text(std::string_view text) {
  if (std::memchr(text.data(), '\t', text.size()) == nullptr) return text;
  push_without_tabs(fresh(), text);
  return buffer_;
}

// NaN and infinities get fixed spellings first, whatever the precision. Other values are written
// in positional notation, never with an exponent.
std::string_view CellFormatter::format_float(double value, bool single) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Enough for the widest double in positional notation with 127 decimals.
  std::array<char, 512> buf;
  // With 127 decimals the longest text has a sign, 309 digits, a point and the decimals, 438
  // characters in all.
  std::to_chars_result r;
  if (precision_) {
    r = single ? std::to_chars(buf.data(), buf.data() + buf.size(), static_cast<float>(value), std::chars_format::fixed,
                               *precision_)
               : std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, *precision_);
  } else {
    // Without a precision, to_chars writes the fewest digits that read back as the same value, so
    // the type matters: 0.1 stored in 32 bits gives "0.1" as a float, but 0.10000000149011612 as a
    // double.
    r = single ? std::to_chars(buf.data(), buf.data() + buf.size(), static_cast<float>(value), std::chars_format::fixed)
               : std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
  }
  fresh().append(buf.data(), r.ptr);
  return buffer_;
}

std::string_view CellFormatter::format_date(std::int64_t days) {
  engine::append_date(fresh(), days, TimeText::Short);
  return buffer_;
}

std::string_view CellFormatter::format_datetime(std::int64_t count, TimeUnit unit) {
  engine::append_datetime(fresh(), count, unit, false, TimeText::Short);
  return buffer_;
}

std::string_view CellFormatter::format_duration(std::int64_t count, TimeUnit unit) {
  engine::append_duration(fresh(), count, unit, TimeText::Short);
  return buffer_;
}

std::string_view CellFormatter::format_time(std::int64_t nanoseconds) {
  engine::append_time(fresh(), nanoseconds, TimeText::Short);
  return buffer_;
}

std::string_view CellFormatter::format_decimal(Wide unscaled, std::uint8_t scale) {
  engine::append_decimal(fresh(), unscaled, scale);
  return buffer_;
}

std::string_view CellFormatter::format_int128(Wide value, bool is_signed) {
  engine::append_wide(fresh(), value, is_signed);
  return buffer_;
}

// A null gives an empty text, the same as an empty string does. List counts come from the value's
// children, while array and struct counts come from the type.
std::string_view CellFormatter::format_value(const Value& v) {
  if (v.is_null()) return {};
  const auto& t = v.dtype();
  switch (t.id()) {
    case TypeId::Boolean: return v.as_bool() ? "true" : "false";
    case TypeId::List: append_count(fresh(), "[", v.children().size(), " items]"); return buffer_;
    case TypeId::Array: append_count(fresh(), "[", t.array_width(), " items]"); return buffer_;
    case TypeId::Struct: append_count(fresh(), "{", t.fields().size(), " fields}"); return buffer_;
    case TypeId::Binary:
    case TypeId::BinaryOffset: append_count(fresh(), "[", v.as_string().size(), " bytes]"); return buffer_;
    case TypeId::Enum: return first_line(category_text(v));
    // Numbers, dates and times have no shorter cell form, so both entry points share one rendering
    // of them.
    default:
      if (is_text_kind(t.id())) return first_line(v.as_string());
      return format_any_value(v);
  }
}

std::string_view CellFormatter::format_any_value(const Value& v) {
  if (v.is_null()) return {};
  const auto& t = v.dtype();
  switch (t.id()) {
    case TypeId::Boolean: return v.as_bool() ? "true" : "false";
    case TypeId::Int8:
    case TypeId::Int16:
    case TypeId::Int32:
    case TypeId::Int64: append_int(fresh(), v.as_int64()); return buffer_;
    case TypeId::UInt8:
    case TypeId::UInt16:
    case TypeId::UInt32:
    case TypeId::UInt64: append_uint(fresh(), v.as_uint64()); return buffer_;
    case TypeId::Int128:
    case TypeId::UInt128: {
      // get_if gives a null pointer when the payload holds another alternative; a default Wide is
      // then formatted, where std::get would throw.
      const auto* w = std::get_if<Wide>(&v.payload());
      return format_int128(w ? *w : Wide{}, t.id() == TypeId::Int128);
    }
    case TypeId::Float16:
    case TypeId::Float32: return format_float(v.as_double(), true);
    case TypeId::Float64: return format_float(v.as_double(), false);
    case TypeId::Date: return format_date(v.as_int64());
    case TypeId::Datetime: return format_datetime(v.as_int64(), t.time_unit());
    case TypeId::Duration: return format_duration(v.as_int64(), t.time_unit());
    case TypeId::Time: return format_time(v.as_int64());
    case TypeId::Decimal: {
      const auto* w = std::get_if<Wide>(&v.payload());
      return format_decimal(w ? *w : Wide{}, t.scale());
    }
    // Unlike in format_value, line breaks inside the category text are kept.
    case TypeId::Enum: push_without_tabs(fresh(), category_text(v)); return buffer_;
    case TypeId::Binary:
    case TypeId::BinaryOffset: append_hex_bytes(fresh(), v.as_string()); return buffer_;
    case TypeId::List:
    case TypeId::Array:
    case TypeId::Struct:
      // append_any only appends, so the buffer has to be emptied here or the previous result would
      // stay in front.
      fresh();
      append_any(v, false);
      return buffer_;
    default:
      if (is_text_kind(t.id())) {
        push_without_tabs(fresh(), v.as_string());
        return buffer_;
      }
      // A type with no case above gives an empty text.
      return {};
  }
}

// Nested values as [a, b] and {name: value}; inside them texts are quoted, so that "a, b" stays one element, and
// nulls read null.
void CellFormatter::append_any(const Value& v, bool nested) {
  // A struct with id 1, a name of a, b and a null note becomes {id: 1, name: "a, b", note: null}.
  const auto& t = v.dtype();
  if (v.is_null()) {
    if (nested) buffer_ += "null";
    return;
  }
  if (t.id() == TypeId::List || t.id() == TypeId::Array || t.id() == TypeId::Struct) {
    bool is_struct = t.id() == TypeId::Struct;
    buffer_ += is_struct ? '{' : '[';
    const auto& children = v.children();
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (i) buffer_ += ", ";
      // A child beyond the type's field list is written without a name.
      if (is_struct && i < t.fields().size()) {
        buffer_ += t.fields()[i].name;
        buffer_ += ": ";
      }
      append_any(children[i], true);
    }
    buffer_ += is_struct ? '}' : ']';
    return;
  }
  bool quoted = nested && (is_text_kind(t.id()) || t.id() == TypeId::Enum);
  // The scalar's own text, formatted by a scratch formatter so that this buffer keeps what is written so far.
  CellFormatter scratch(precision_);
  // The text may be a view into scratch, which therefore has to live until the copy below is done.
  // Containers have returned above, so this call takes a scalar branch and does not come back to
  // append_any.
  std::string_view text = scratch.format_any_value(v);
  if (!quoted) {
    buffer_ += text;
    return;
  }
  buffer_ += '"';
  for (char c : text) {
    // Quotes and backslashes inside the text get a backslash, so an inner quote cannot be taken
    // for the closing one: a"b becomes "a\"b".
    if (c == '"' || c == '\\') buffer_ += '\\';
    buffer_ += c;
  }
  buffer_ += '"';
}

}  // namespace velmor
