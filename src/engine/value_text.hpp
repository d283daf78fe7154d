#pragma once
// The text forms of values: the appending forms serve the writers' hot loops, value_text() is the display text
// of any one value. None of them reads a display setting (such as the floating-point precision).

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/data_type.hpp"
#include "engine/value.hpp"

namespace velmor::engine {

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// The proleptic Gregorian date of a day count since 1970-01-01.
CivilDate civil_from_days(std::int64_t days);

// How much of a date, instant, time or duration is written. Full keeps all of it, as exports and value texts do.
// Short is the grid's form, narrower where a column's width is at stake: whole seconds, and a duration's sign on
// each of its parts with what is below a second in the one largest unit that holds it exactly.
enum class TimeText : std::uint8_t { Full, Short };

// 2024-01-31 (proleptic Gregorian). Full: years outside 0 to 9999 carry a sign ("-0001", "+10000"). Short: the
// year padded to four characters, a minus sign counting as one ("-001", "12345"), and 1970-01-01 for a date
// outside the years -262143 to 262142.
void append_date(std::string& out, std::int64_t days, TimeText form = TimeText::Full);
// Full: 2024-01-31T12:34:56 followed by the unit's fraction (.123456789, .123456 or .123); "+00:00" after an
// instant of a zoned type (stored in UTC). Short: 2024-01-31 12:34:56, no zone, and 1970-01-01 00:00:00 outside
// the years of a short date.
void append_datetime(std::string& out, std::int64_t count, TimeUnit unit, bool zoned, TimeText form = TimeText::Full);
// Full: 12:34:56.123456789. Short: 12:34:56.
void append_time(std::string& out, std::int64_t nanoseconds, TimeText form = TimeText::Full);
// Zero parts left out ("0µs" for nothing). Full: 1d 2h 3m 4s 5ms 6µs 7ns, "-" before a negative one. Short:
// 1d 2h 3m 4s 5006007ns, "-1m -30s" for a negative one.
void append_duration(std::string& out, std::int64_t count, TimeUnit unit, TimeText form = TimeText::Full);
// -12.340 with `scale` decimals.
void append_decimal(std::string& out, Wide unscaled, std::uint8_t scale);
// 128-bit integers, two's complement when signed.
void append_wide(std::string& out, Wide value, bool is_signed);
// The shortest text that reads back to the same value, with at least one decimal or an exponent: 3.0, 0.1,
// 1e20, 1.5e-7, -0.0, NaN, inf, -inf.
void append_float(std::string& out, double v);
void append_float(std::string& out, float v);
// The display form of a number: 3.0 and -12.0 for small whole numbers, 1e6 and 2.5e7 for large ones, 0.1, and
// at most six decimals (0.3 for 0.1 + 0.2) or four in the mantissa (1.2346e20) where the shortest form is long.
void append_display_float(std::string& out, double v);
// Printable ASCII as it is (but the backslash), every other byte as \xHH.
void append_binary(std::string& out, std::string_view bytes);

// The display text of a value: strings as they are, "null" for a missing value, the forms above for the rest;
// lists as [1, 2] and structs as {1, "a"} (their strings in double quotes).
std::string value_text(const Value& value);
void append_value_text(std::string& out, const Value& value);

}  // namespace velmor::engine
