/*
 * Renders engine scalars as text by appending to a string the caller owns, so nested values grow
 * one buffer. append_value_text picks a formatter from the data type, and lists and structs come
 * back to it through append_nested, which adds quotes around strings. Dates and datetimes split
 * their counts with floor division and pass the days through civil_from_days. Wide integers,
 * decimals and durations work on 128-bit magnitudes and write the sign apart. The Short form of
 * times drops detail and replaces dates outside its range, while Full keeps everything.
 */
#include "engine/value_text.hpp"

#include <charconv>
#include <cmath>
#include <optional>

namespace velmor::engine {

namespace {

using Int128 = __int128;
using UInt128 = unsigned __int128;

// Division in C++ truncates toward zero, which would put instants before 1970 in the wrong day: -1
// second / 86400 is 0, but it belongs to day -1. `b` must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The width is a minimum, so longer numbers are never cut: with width 2, 7 gives "07" and 123
// gives "123". Digits are collected from the last to the first and then written backwards.
void append_padded(std::string& out, std::uint64_t value, int width) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = n; i < width; ++i) out.push_back('0');
  while (n > 0) out.push_back(digits[--n]);
}

void append_unsigned(std::string& out, UInt128 value) {
  char digits[48];
  int n = 0;
  // The body runs once even for zero, which gives "0". The largest 128-bit value has 39 digits, so
  // the buffer holds it.
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  while (n > 0) out.push_back(digits[--n]);
}

// Expects a count that is not negative. Hours are not wrapped at 24; 3725 gives "01:02:05".
void append_clock(std::string& out, std::int64_t seconds_of_day) {
  append_padded(out, static_cast<std::uint64_t>(seconds_of_day / 3600), 2);
  out.push_back(':');
  append_padded(out, static_cast<std::uint64_t>(seconds_of_day / 60 % 60), 2);
  out.push_back(':');
  append_padded(out, static_cast<std::uint64_t>(seconds_of_day % 60), 2);
}

std::int64_t per_second(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::Nanoseconds: return 1000000000;
    case TimeUnit::Microseconds: return 1000000;
    case TimeUnit::Milliseconds: return 1000;
  }
  return 1000000;
}

int fraction_digits(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::Nanoseconds: return 9;
    case TimeUnit::Microseconds: return 6;
    case TimeUnit::Milliseconds: return 3;
  }
  return 6;
}

// "1e+20" and "1.5e-07" as 1e20 and 1.5e-7.
void append_exponent_form(std::string& out, std::string_view text) {
  // The text must contain an 'e'; callers either look for it first or ask for scientific format.
  auto e = text.find('e');
  out.append(text.substr(0, e + 1));
  std::string_view exponent = text.substr(e + 1);
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    if (exponent[0] == '-') out.push_back('-');
    exponent.remove_prefix(1);
  }
  while (exponent.size() > 1 && exponent[0] == '0') exponent.remove_prefix(1);
  // One digit of the exponent is always left, so "1e+00" becomes "1e0".
  out.append(exponent);
}

bool append_non_finite(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
    return true;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
    return true;
  }
  return false;
}

template <typename Float>
void append_shortest(std::string& out, Float v) {
  if (append_non_finite(out, static_cast<double>(v))) return;
  char buffer[64];
  // Without a format, to_chars writes the shortest text that reads back as the same value of that
  // type.
  auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  if (text.find('e') != std::string_view::npos) return append_exponent_form(out, text);
  out.append(text);
  // Keeps a whole number recognisable as a float: 3 becomes "3.0".
  if (text.find('.') == std::string_view::npos) out += ".0";
}

// A negative precision asks for the shortest exact form in the given format. The view points into
// `buffer`, so the next call with the same buffer overwrites it.
std::string_view chars(char* buffer, std::size_t size, double v, std::chars_format format, int precision = -1) {
  auto end = precision < 0 ? std::to_chars(buffer, buffer + size, v, format).ptr
                           : std::to_chars(buffer, buffer + size, v, format, precision).ptr;
  return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}

void append_nested(std::string& out, const Value& value) {
  // Quotes set a string apart from other elements, so the text "null" differs from a null. Binary
  // is left to its own escaped form, and quotes inside the string are not escaped.
  if (!value.is_null() && std::holds_alternative<std::string>(value.payload()) &&
      value.dtype().id() != TypeId::Binary) {
    out.push_back('"');
    out.append(value.as_string());
    out.push_back('"');
    return;
  }
  append_value_text(out, value);
}

void append_children(std::string& out, const Value& value, char open, char close) {
  out.push_back(open);
  bool first = true;
  for (const auto& child : value.children()) {
    if (!first) out += ", ";
    first = false;
    append_nested(out, child);
  }
  out.push_back(close);
}

// The years a short date shows; a bound on the days well beyond them keeps the arithmetic from overflowing.
constexpr std::int64_t SHORT_MIN_YEAR = -262143;
constexpr std::int64_t SHORT_MAX_YEAR = 262142;
constexpr std::int64_t SHORT_MAX_DAYS = 100000000;

std::optional<CivilDate> short_date(std::int64_t days) {
  // Has to come before civil_from_days, which adds to the day count and would overflow near the
  // ends of the 64-bit range.
  if (days < -SHORT_MAX_DAYS || days > SHORT_MAX_DAYS) return std::nullopt;
  CivilDate date = civil_from_days(days);
  if (date.year < SHORT_MIN_YEAR || date.year > SHORT_MAX_YEAR) return std::nullopt;
  return date;
}

void append_civil(std::string& out, const CivilDate& date, TimeText form) {
  if (date.year < 0)
    out.push_back('-');
  else if (form == TimeText::Full && date.year > 9999)
    out.push_back('+');
  auto year = static_cast<std::uint64_t>(date.year < 0 ? -date.year : date.year);
  // A negative year in Short takes four characters including its sign: year -5 gives "-005", where
  // Full gives "-0005".
  append_padded(out, year, form == TimeText::Short && date.year < 0 ? 3 : 4);
  out.push_back('-');
  append_padded(out, date.month, 2);
  out.push_back('-');
  append_padded(out, date.day, 2);
}

struct DurationPart {
  UInt128 nanoseconds;
  const char* suffix;
};
// Ordered from large to small, because each part is taken from what the previous ones left over.
constexpr DurationPart WHOLE_PARTS[] = {
    {86400000000000ULL, "d"}, {3600000000000ULL, "h"}, {60000000000ULL, "m"}, {1000000000ULL, "s"}};
constexpr DurationPart SUBSECOND_PARTS[] = {{1000000ULL, "ms"}, {1000ULL, "µs"}, {1ULL, "ns"}};

// A payload that is not Wide is read as an integer and sign-extended, so a small decimal held as
// int64_t still prints correctly.
Wide wide_payload(const Value& value) {
  if (const auto* w = std::get_if<Wide>(&value.payload())) return *w;
  std::int64_t x = value.as_int64();
  return Wide{static_cast<std::uint64_t>(x), x < 0 ? ~0ULL : 0ULL};
}

}  // namespace

// H. Hinnant's civil_from_days.
CivilDate civil_from_days(std::int64_t z) {
  // Moves day 0 from 1970-01-01 to 0000-03-01. With years starting in March, the leap day is the
  // last day of the year and needs no special case in the month arithmetic.
  z += 719468;
  // A 400-year era has 146,097 days. Subtracting 146,096 from negative counts makes the truncating
  // division round down, so `doe` stays within 0 to 146,096.
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  auto doe = static_cast<std::uint64_t>(z - era * 146097);
  std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March, so 0 is March and 10 is January. For day 0 (1970-01-01), `doy` is
  // 306, giving month 10 and day 1.
  std::uint64_t mp = (5 * doy + 2) / 153;
  auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the March-based year and so belong to the next calendar year: here
  // 369 + 4 * 400 + 1 = 1970.
  std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

void append_date(std::string& out, std::int64_t days, TimeText form) {
  if (form == TimeText::Full) return append_civil(out, civil_from_days(days), form);
  append_civil(out, short_date(days).value_or(CivilDate{1970, 1, 1}), form);
}

void append_datetime(std::string& out, std::int64_t count, TimeUnit unit, bool zoned, TimeText form) {
  std::int64_t scale = per_second(unit);
  // Both divisions round down, so the clock and the fraction are never negative. A count of -1
  // millisecond gives second -1, fraction 999 and day -1, printed in Full as
  // 1969-12-31T23:59:59.999.
  std::int64_t seconds = floor_div(count, scale);
  // Not count - seconds * scale, which overflows for the earliest instants.
  std::int64_t fraction = count % scale < 0 ? count % scale + scale : count % scale;
  std::int64_t days = floor_div(seconds, 86400);
  if (form == TimeText::Short) {
    std::optional<CivilDate> date = short_date(days);
    // The clock is replaced along with the date, so an instant outside the range shows the epoch
    // itself.
    if (!date) {
      out += "1970-01-01 00:00:00";
      return;
    }
    append_civil(out, *date, form);
    out.push_back(' ');
    append_clock(out, seconds - days * 86400);
    return;
  }
  append_date(out, days);
  out.push_back('T');
  append_clock(out, seconds - days * 86400);
  out.push_back('.');
  append_padded(out, static_cast<std::uint64_t>(fraction), fraction_digits(unit));
  // The count is in UTC, so this offset is right whatever zone the type names.
  if (zoned) out += "+00:00";
}

void append_time(std::string& out, std::int64_t nanoseconds, TimeText form) {
  // A negative time is shown as midnight.
  if (nanoseconds < 0) nanoseconds = 0;
  append_clock(out, nanoseconds / 1000000000);
  if (form == TimeText::Short) return;
  out.push_back('.');
  append_padded(out, static_cast<std::uint64_t>(nanoseconds % 1000000000), 9);
}

void append_duration(std::string& out, std::int64_t count, TimeUnit unit, TimeText form) {
  // Zero would produce no parts at all below, so it is written here in its own unit.
  if (count == 0) {
    out += unit == TimeUnit::Nanoseconds ? "0ns" : unit == TimeUnit::Milliseconds ? "0ms" : "0µs";
    return;
  }
  // 128 bits are needed twice: the lowest 64-bit count has no positive counterpart, and scaling to
  // nanoseconds can exceed 64 bits.
  UInt128 magnitude = count < 0 ? static_cast<UInt128>(-static_cast<Int128>(count)) : static_cast<UInt128>(count);
  magnitude *= static_cast<UInt128>(1000000000 / per_second(unit));
  if (count < 0 && form == TimeText::Full) out.push_back('-');
  bool first = true;
  auto append_part = [&](UInt128 n, const char* suffix) {
    if (!first) out.push_back(' ');
    first = false;
    // Full writes one sign in front of the whole duration, Short one on each part: minus 90
    // seconds is "-1m 30s" in Full and "-1m -30s" in Short.
    if (count < 0 && form == TimeText::Short) out.push_back('-');
    append_unsigned(out, n);
    out += suffix;
  };
  auto append_parts = [&](const auto& parts) {
    for (const DurationPart& part : parts) {
      if (UInt128 n = magnitude / part.nanoseconds) append_part(n, part.suffix);
      magnitude %= part.nanoseconds;
    }
  };
  append_parts(WHOLE_PARTS);
  if (magnitude == 0) return;
  if (form == TimeText::Full) return append_parts(SUBSECOND_PARTS);
  // What is below a second, in the largest unit that holds it exactly.
  for (const DurationPart& part : SUBSECOND_PARTS) {
    // 1,500,000 ns is not a whole number of milliseconds and becomes "1500µs", where Full gives
    // "1ms 500µs". The last unit is 1 ns, so some part always matches.
    if (magnitude % part.nanoseconds == 0) return append_part(magnitude / part.nanoseconds, part.suffix);
  }
}

void append_decimal(std::string& out, Wide unscaled, std::uint8_t scale) {
  auto value = static_cast<Int128>((static_cast<UInt128>(unscaled.hi) << 64) | unscaled.lo);
  // Negating as unsigned gives the right magnitude even for the lowest value, whose signed
  // negation would overflow.
  UInt128 magnitude = value < 0 ? static_cast<UInt128>(0) - static_cast<UInt128>(value) : static_cast<UInt128>(value);
  std::string digits;
  append_unsigned(digits, magnitude);
  // Guarantees at least one digit before the point: 5 with scale 2 is padded to "005" and printed
  // as "0.05".
  if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
  if (value < 0) out.push_back('-');
  out.append(digits, 0, digits.size() - scale);
  if (scale > 0) {
    out.push_back('.');
    out.append(digits, digits.size() - scale, scale);
  }
}

void append_wide(std::string& out, Wide value, bool is_signed) {
  UInt128 bits = (static_cast<UInt128>(value.hi) << 64) | value.lo;
  if (is_signed && static_cast<Int128>(bits) < 0) {
    out.push_back('-');
    bits = static_cast<UInt128>(0) - bits;
  }
  append_unsigned(out, bits);
}

void append_float(std::string& out, double v) { append_shortest(out, v); }
// A separate overload, so that the shortest form is found at float precision: 0.1f gives "0.1",
// but widened to double it would give "0.10000000149011612".
void append_float(std::string& out, float v) { append_shortest(out, v); }

// Picks the form by size. Small whole numbers get one decimal, short fractions are shown exactly,
// mid-range values are rounded to six decimals, and the rest use an exponent with four decimals.
void append_display_float(std::string& out, double v) {
  if (append_non_finite(out, v)) return;
  // Large enough for the widest doubles written without an exponent, which run to over 300
  // characters.
  char buffer[400];
  bool whole = std::trunc(v) == v;
  double magnitude = std::fabs(v);
  if (whole && magnitude < 999999) {
    out.append(chars(buffer, sizeof buffer, v, std::chars_format::fixed, 1));
    return;
  }
  std::string_view shortest = chars(buffer, sizeof buffer, v, std::chars_format::fixed);
  if (shortest.size() < 10) {
    if (!whole) {
      out.append(shortest);
      return;
    }
    // Whole numbers get here from 999,999 upwards, or by the same size below zero: 1234567 becomes
    // "1.234567e6".
    return append_exponent_form(out, chars(buffer, sizeof buffer, v, std::chars_format::scientific));
  }
  if (magnitude >= 1e-6 && magnitude <= 999999) {
    std::string_view fixed = chars(buffer, sizeof buffer, v, std::chars_format::fixed, 6);
    while (fixed.back() == '0') fixed.remove_suffix(1);
    out.append(fixed);
    // Trimming can leave a bare point: 1.00000001 is rounded to "1.000000", cut to "1." and
    // completed to "1.0".
    if (out.back() == '.') out.push_back('0');
    return;
  }
  // 1234567.891 is too long and too large for the forms above and becomes "1.2346e6".
  append_exponent_form(out, chars(buffer, sizeof buffer, v, std::chars_format::scientific, 4));
}

void append_binary(std::string& out, std::string_view bytes) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    // The backslash is escaped although printable, so a literal one cannot be mistaken for the
    // start of an escape: it appears as \x5C.
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out.push_back(ch);
    } else {
      out += "\\x";
      out.push_back(hex[b >> 4]);
      out.push_back(hex[b & 15]);
    }
  }
}

void append_value_text(std::string& out, const Value& value) {
  const DataType& type = value.dtype();
  if (value.is_null()) {
    out += "null";
    return;
  }
  switch (type.id()) {
    case TypeId::Boolean: out += value.as_bool() ? "true" : "false"; return;
    case TypeId::Int8:
    case TypeId::Int16:
    case TypeId::Int32:
    case TypeId::Int64: {
      std::int64_t x = value.as_int64();
      if (x < 0) out.push_back('-');
      // Negation happens in 128-bit unsigned arithmetic, as the lowest int64_t cannot be negated
      // in its own type.
      append_unsigned(out, x < 0 ? static_cast<UInt128>(0) - static_cast<UInt128>(x) : static_cast<UInt128>(x));
      return;
    }
    case TypeId::UInt8:
    case TypeId::UInt16:
    case TypeId::UInt32:
    case TypeId::UInt64: append_unsigned(out, value.as_uint64()); return;
    case TypeId::Int128: append_wide(out, wide_payload(value), true); return;
    case TypeId::UInt128: append_wide(out, wide_payload(value), false); return;
    case TypeId::Float16:
    case TypeId::Float32:
    case TypeId::Float64: append_display_float(out, value.as_double()); return;
    case TypeId::Binary:
    case TypeId::BinaryOffset: append_binary(out, value.as_string()); return;
    case TypeId::Date: append_date(out, value.as_int64()); return;
    case TypeId::Datetime:
      append_datetime(out, value.as_int64(), type.time_unit(), type.time_zone().has_value());
      return;
    case TypeId::Time: append_time(out, value.as_int64()); return;
    case TypeId::Duration: append_duration(out, value.as_int64(), type.time_unit()); return;
    case TypeId::Decimal: append_decimal(out, wide_payload(value), type.scale()); return;
    case TypeId::Enum: {
      auto index = value.as_uint64();
      // An index beyond the categories adds no text.
      if (index < type.categories().size()) out += type.categories()[index];
      return;
    }
    case TypeId::List:
    case TypeId::Array: append_children(out, value, '[', ']'); return;
    case TypeId::Struct: append_children(out, value, '{', '}'); return;
    case TypeId::Null: out += "null"; return;
    case TypeId::String:
    case TypeId::Categorical:
    case TypeId::Unknown: out.append(value.as_string()); return;
  }
  out.append(value.as_string());
}

std::string value_text(const Value& value) {
  std::string out;
  append_value_text(out, value);
  return out;
}

}  // namespace velmor::engine
