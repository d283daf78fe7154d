#include "tui/misc/any_value_formatter.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "config/settings.hpp"
#include "engine/value_text.hpp"

namespace velmor {

using engine::TimeUnit;
using engine::TypeId;
using engine::Value;
using engine::Wide;

namespace {

// Dates are written only for these years; others show the epoch.
constexpr std::int64_t MIN_YEAR = -262143;
constexpr std::int64_t MAX_YEAR = 262142;
constexpr std::int64_t SECONDS_PER_DAY = 86400;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

using engine::CivilDate;

// Proleptic Gregorian date of a day count since 1970-01-01; none outside the supported years.
std::optional<CivilDate> civil_from_days(std::int64_t days) {
  // A bound well beyond the supported years keeps the arithmetic from overflowing.
  if (days < -100000000 || days > 100000000) return std::nullopt;
  CivilDate date = engine::civil_from_days(days);
  if (date.year < MIN_YEAR || date.year > MAX_YEAR) return std::nullopt;
  return date;
}

void append_int(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_uint(std::string& out, std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_two_digits(std::string& out, std::int64_t v) {
  out += static_cast<char>('0' + (v / 10) % 10);
  out += static_cast<char>('0' + v % 10);
}

// The year padded to four characters, a minus sign counting as one of them.
void append_year(std::string& out, std::int64_t year) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, year < 0 ? -year : year);
  std::size_t digits = static_cast<std::size_t>(r.ptr - buf);
  std::size_t width = year < 0 ? 3 : 4;
  if (year < 0) out += '-';
  if (digits < width) out.append(width - digits, '0');
  out.append(buf, r.ptr);
}

void append_date(std::string& out, const CivilDate& d) {
  append_year(out, d.year);
  out += '-';
  append_two_digits(out, d.month);
  out += '-';
  append_two_digits(out, d.day);
}

void append_clock(std::string& out, std::int64_t h, std::int64_t m, std::int64_t s) {
  append_two_digits(out, h);
  out += ':';
  append_two_digits(out, m);
  out += ':';
  append_two_digits(out, s);
}

std::int64_t per_second(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::Nanoseconds: return 1000000000;
    case TimeUnit::Microseconds: return 1000000;
    case TimeUnit::Milliseconds: return 1000;
  }
  return 1000000;
}

unsigned __int128 to_u128(Wide w) { return (static_cast<unsigned __int128>(w.hi) << 64) | w.lo; }

void append_u128(std::string& out, unsigned __int128 v) {
  char buf[48];
  char* end = buf + sizeof buf;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  out.append(p, end);
}

// The magnitude and sign of a two's-complement 128-bit value.
unsigned __int128 magnitude(Wide w, bool is_signed, bool& negative) {
  unsigned __int128 u = to_u128(w);
  negative = is_signed && (w.hi >> 63) != 0;
  return negative ? ~u + 1 : u;
}

void append_hex_bytes(std::string& out, std::string_view bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ' ';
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

std::string_view category_text(const Value& v) {
  const auto& cats = v.dtype().categories();
  std::uint64_t id = v.as_uint64(cats.size());
  return id < cats.size() ? std::string_view(cats[id]) : std::string_view();
}

bool is_text_kind(TypeId id) {
  return id == TypeId::String || id == TypeId::Categorical || id == TypeId::Unknown;
}

}  // namespace

Precision precision_from_setting(std::int8_t setting) {
  if (setting < 0) return std::nullopt;
  return static_cast<std::uint8_t>(setting);
}

Precision current_precision() { return precision_from_setting(fp_precision()); }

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
  std::size_t start = buffer.size();
  buffer.append(text);
  if (std::memchr(text.data(), '\t', text.size()) == nullptr) return;
  for (std::size_t i = start; i < buffer.size(); ++i)
    if (buffer[i] == '\t') buffer[i] = ' ';
}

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

std::string_view CellFormatter::whole_text(std::string_view text) {
  if (std::memchr(text.data(), '\t', text.size()) == nullptr) return text;
  push_without_tabs(fresh(), text);
  return buffer_;
}

std::string_view CellFormatter::format_float(double value, bool single) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Enough for the widest double in positional notation with 127 decimals.
  std::array<char, 512> buf;
  std::to_chars_result r;
  if (precision_) {
    r = single ? std::to_chars(buf.data(), buf.data() + buf.size(), static_cast<float>(value),
                               std::chars_format::fixed, *precision_)
               : std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, *precision_);
  } else {
    r = single ? std::to_chars(buf.data(), buf.data() + buf.size(), static_cast<float>(value), std::chars_format::fixed)
               : std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
  }
  fresh().append(buf.data(), r.ptr);
  return buffer_;
}

std::string_view CellFormatter::format_date(std::int64_t days) {
  auto& out = fresh();
  append_date(out, civil_from_days(days).value_or(CivilDate{1970, 1, 1}));
  return out;
}

std::string_view CellFormatter::format_datetime(std::int64_t count, TimeUnit unit) {
  auto& out = fresh();
  std::int64_t seconds = floor_div(count, per_second(unit));
  std::int64_t days = floor_div(seconds, SECONDS_PER_DAY);
  std::int64_t second_of_day = seconds - days * SECONDS_PER_DAY;
  auto date = civil_from_days(days);
  if (!date) {
    out = "1970-01-01 00:00:00";
    return out;
  }
  append_date(out, *date);
  out += ' ';
  append_clock(out, second_of_day / 3600, (second_of_day / 60) % 60, second_of_day % 60);
  return out;
}

std::string_view CellFormatter::format_duration(std::int64_t v, TimeUnit unit) {
  auto& out = fresh();
  if (v == 0) {
    out = unit == TimeUnit::Nanoseconds ? "0ns" : unit == TimeUnit::Microseconds ? "0\u00b5s" : "0ms";
    return out;
  }
  const std::int64_t second = per_second(unit);
  const std::int64_t lengths[] = {SECONDS_PER_DAY * second, 3600 * second, 60 * second, second};
  const char* suffixes[] = {"d", "h", "m", "s"};
  for (int i = 0; i < 4; ++i) {
    std::int64_t part = i == 0 ? v / lengths[0] : (v % lengths[i - 1]) / lengths[i];
    if (part == 0) continue;
    append_int(out, part);
    out += suffixes[i];
    if (v % lengths[i] != 0) out += ' ';
  }
  std::int64_t r = v % second;
  if (r == 0) return out;
  if (unit == TimeUnit::Nanoseconds) {
    if (r % 1000 != 0) {
      append_int(out, r);
      out += "ns";
    } else if (r % 1000000 != 0) {
      append_int(out, r / 1000);
      out += "\u00b5s";
    } else {
      append_int(out, r / 1000000);
      out += "ms";
    }
  } else if (unit == TimeUnit::Microseconds) {
    if (r % 1000 != 0) {
      append_int(out, r);
      out += "\u00b5s";
    } else {
      append_int(out, r / 1000);
      out += "ms";
    }
  } else {
    append_int(out, r);
    out += "ms";
  }
  return out;
}

std::string_view CellFormatter::format_time(std::int64_t ns) {
  auto& out = fresh();
  std::int64_t minutes = ns / 60000000000LL;
  append_clock(out, ns / 3600000000000LL, minutes % 60, ns / 1000000000LL - minutes * 60);
  return out;
}

std::string_view CellFormatter::format_decimal(Wide unscaled, std::uint8_t scale) {
  auto& out = fresh();
  bool negative = false;
  unsigned __int128 m = magnitude(unscaled, true, negative);
  if (negative) out += '-';
  std::size_t start = out.size();
  append_u128(out, m);
  if (scale == 0) return out;
  std::size_t digits = out.size() - start;
  if (digits <= scale) {
    out.insert(start, scale - digits + 1, '0');  // the integer part's 0 and the zeros after the point
  }
  out.insert(out.size() - scale, 1, '.');
  return out;
}

std::string_view CellFormatter::format_int128(Wide value, bool is_signed) {
  auto& out = fresh();
  bool negative = false;
  unsigned __int128 m = magnitude(value, is_signed, negative);
  if (negative) out += '-';
  append_u128(out, m);
  return out;
}

std::string_view CellFormatter::format_value(const Value& v) {
  if (v.is_null()) return {};
  const auto& t = v.dtype();
  switch (t.id()) {
    case TypeId::Boolean: return v.as_bool() ? "true" : "false";
    case TypeId::List: append_count(fresh(), "[", v.children().size(), " items]"); return buffer_;
    case TypeId::Array: append_count(fresh(), "[", t.array_width(), " items]"); return buffer_;
    case TypeId::Struct: append_count(fresh(), "{", t.fields().size(), " fields}"); return buffer_;
    case TypeId::Binary: case TypeId::BinaryOffset:
      append_count(fresh(), "[", v.as_string().size(), " bytes]");
      return buffer_;
    case TypeId::Enum: return first_line(category_text(v));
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
    case TypeId::Int8: case TypeId::Int16: case TypeId::Int32: case TypeId::Int64:
      append_int(fresh(), v.as_int64());
      return buffer_;
    case TypeId::UInt8: case TypeId::UInt16: case TypeId::UInt32: case TypeId::UInt64:
      append_uint(fresh(), v.as_uint64());
      return buffer_;
    case TypeId::Int128: case TypeId::UInt128: {
      const auto* w = std::get_if<Wide>(&v.payload());
      return format_int128(w ? *w : Wide{}, t.id() == TypeId::Int128);
    }
    case TypeId::Float16: case TypeId::Float32: return format_float(v.as_double(), true);
    case TypeId::Float64: return format_float(v.as_double(), false);
    case TypeId::Date: return format_date(v.as_int64());
    case TypeId::Datetime: return format_datetime(v.as_int64(), t.time_unit());
    case TypeId::Duration: return format_duration(v.as_int64(), t.time_unit());
    case TypeId::Time: return format_time(v.as_int64());
    case TypeId::Decimal: {
      const auto* w = std::get_if<Wide>(&v.payload());
      return format_decimal(w ? *w : Wide{}, t.scale());
    }
    case TypeId::Enum: push_without_tabs(fresh(), category_text(v)); return buffer_;
    case TypeId::Binary: case TypeId::BinaryOffset: append_hex_bytes(fresh(), v.as_string()); return buffer_;
    case TypeId::List: case TypeId::Array: case TypeId::Struct:
      fresh();
      append_any(v, false);
      return buffer_;
    default:
      if (is_text_kind(t.id())) {
        push_without_tabs(fresh(), v.as_string());
        return buffer_;
      }
      return {};
  }
}

// Nested values as [a, b] and {name: value}; inside them texts are quoted, so that "a, b" stays one element, and
// nulls read null.
void CellFormatter::append_any(const Value& v, bool nested) {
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
  std::string_view text = scratch.format_any_value(v);
  if (!quoted) {
    buffer_ += text;
    return;
  }
  buffer_ += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') buffer_ += '\\';
    buffer_ += c;
  }
  buffer_ += '"';
}

}  // namespace velmor
