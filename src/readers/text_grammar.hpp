#pragma once
// The texts type inference accepts as numbers, booleans, dates and datetimes. Strict on purpose: a value
// converts only when it reads unambiguously as that type, never by rounding or trimming.
//
// Integer: an optional "+" or "-", then one or more ASCII digits, within the 64-bit signed range.
//   "1.5", " 1", "1e3", "1_000" and "" are no integers.
// Float: an optional sign, then digits with an optional "." and fraction (".5" and "5." included), then an
//   optional exponent ("e" or "E", optional sign, digits); or "inf", "infinity", "nan" in any letter case,
//   with an optional sign. No blanks, no hexadecimal, no digit separators. "1e3" is a float.
// Patterns (strftime style): %Y four digits; %m, %d, %H, %M, %S one or two digits (two when two follow);
//   %j one to three digits; %B a full English month name in any letter case; %.f an optional "." followed by
//   1 to 9 digits of a second; any other character stands for itself. The whole text must match, and the
//   date must exist (no 31 April, 29 February only in leap years; hours 0-23, minutes and seconds 0-59).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::readers {

bool parse_integer_text(std::string_view text, std::int64_t& out);
bool parse_float_text(std::string_view text, double& out);

// A compiled date or datetime pattern.
class DatePattern {
public:
  // Nothing for a pattern with an unknown directive.
  static std::optional<DatePattern> compile(std::string_view pattern);
  const std::string& text() const { return text_; }
  bool has_time() const { return has_time_; }

  // Days since 1970-01-01, or seconds since 1970-01-01 00:00:00 plus the nanoseconds of the fraction.
  bool parse_days(std::string_view text, std::int64_t& days) const;
  bool parse_instant(std::string_view text, std::int64_t& seconds, std::int64_t& nanos) const;

private:
  enum class Token : std::uint8_t { Literal, Year, Month, Day, MonthName, DayOfYear, Hour, Minute, Second, Fraction };
  struct Step {
    Token token;
    char literal;
  };
  struct Parts;
  bool match(std::string_view text, Parts& parts) const;

  std::string text_;
  std::vector<Step> steps_;
  bool has_time_ = false;
};

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

}  // namespace velmor::readers
