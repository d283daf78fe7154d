/*
 * Reads numbers and dates from text without using the locale. The number parsers accept a text
 * only as a whole and try a cheap exact path before falling back to from_chars. DatePattern first
 * compiles a pattern into steps; match then walks these over a text, filling Parts, and parse_days
 * and parse_instant turn the parts into counts from 1970-01-01 through days_from_civil. A parser
 * that returns false gives no usable result.
 */
#include "readers/text_grammar.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace velmor::readers {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, as it indexes the table; match checks the month before calling this.
unsigned days_in_month(std::int64_t y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

constexpr const char* MONTHS[] = {"january", "february", "march",     "april",   "may",      "june",
                                  "july",    "august",   "september", "october", "november", "december"};

// Reads between min and max digits at `pos` (greedy).
bool digits(std::string_view text, std::size_t& pos, std::size_t min, std::size_t max, std::int64_t& out) {
  std::size_t n = 0;
  out = 0;
  while (n < max && pos + n < text.size() && is_digit(text[pos + n])) out = out * 10 + (text[pos + n++] - '0');
  // On failure pos stays where it was, though out has already been overwritten.
  if (n < min) return false;
  pos += n;
  return true;
}

// mantissa * 10^scale when one multiplication or division gives it correctly rounded: a mantissa of at most 2^53
// and a power of ten of at most 10^22 are both exact doubles, so the result is what the full parser gives.
bool exact_float(std::uint64_t mantissa, std::int64_t scale, double& out) {
  static constexpr double POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  // Beyond these bounds an operand might already be rounded, and a second rounding could miss the
  // nearest double. For "12.5" the mantissa is 125 and the scale -1, so the result is 125 / 10.
  if (mantissa > (1ULL << 53) || scale < -22 || scale > 22) return false;
  double m = static_cast<double>(mantissa);
  out = scale >= 0 ? m * POWERS[scale] : m / POWERS[-scale];
  return true;
}

}  // namespace

bool parse_integer_text(std::string_view text, std::int64_t& out) {
  std::string_view body = text;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  if (body.empty()) return false;
  for (char c : body)
    if (!is_digit(c)) return false;
  // Up to 18 digits cannot overflow, so the common case needs no second pass.
  if (body.size() <= 18) {
    std::int64_t value = 0;
    for (char c : body) value = value * 10 + (c - '0');
    out = text[0] == '-' ? -value : value;
    return true;
  }
  // from_chars takes a leading minus but not a plus, so only the plus is skipped. Keeping the
  // minus lets the lowest 64-bit value through, whose magnitude alone would overflow. A number out
  // of range returns false.
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

namespace {

// The power of ten of the first significant digit of a decimal text (digits, an optional point and fraction) with
// the exponent `exponent`; the text holds a digit other than 0.
std::int64_t leading_power(std::string_view body, std::size_t int_digits, std::int64_t exponent) {
  std::size_t k = 0;
  while (k < int_digits && body[k] == '0') ++k;
  // For "1234" this is 3 plus the exponent.
  if (k < int_digits) return static_cast<std::int64_t>(int_digits - k - 1) + exponent;
  // The first place after the point is worth 10^-1, and each zero there moves one lower: "0.0012"
  // gives -3.
  std::int64_t power = -1;
  for (std::size_t f = int_digits + 1; f < body.size() && body[f] == '0'; ++f) --power;
  return power + exponent;
}

}  // namespace

bool parse_float_text(std::string_view text, double& out) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  // The sign is already gone, so a second one, as in "+-5", ends up here and is refused. A lone
  // sign leaves an empty body and fails below for lack of digits.
  if (!body.empty() && !is_digit(body[0]) && body[0] != '.') {
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
      out = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
      return true;
    }
    if (equals_ignoring_case(body, "nan")) {
      out = std::numeric_limits<double>::quiet_NaN();
      return true;
    }
    return false;
  }
  // The digits are gathered while they are checked; `mantissa` is only used when there are at most 19 of
  // them, which cannot overflow.
  std::size_t i = 0, int_digits = 0, frac_digits = 0;
  // With more than 19 digits this may wrap, which is harmless for an unsigned type because the
  // value is then ignored.
  std::uint64_t mantissa = 0;
  while (i < body.size() && is_digit(body[i])) mantissa = mantissa * 10 + (body[i++] - '0'), ++int_digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) mantissa = mantissa * 10 + (body[i++] - '0'), ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return false;
  std::int64_t exponent = 0;
  bool exponent_small = true;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    bool exponent_negative = i < body.size() && body[i] == '-';
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < body.size() && is_digit(body[i])) {
      // Six digits are kept so that the exponent cannot overflow. Later ones only clear
      // exponent_small, which rules out the exact path; the kept digits still tell the sign if the
      // value is out of range.
      if (exp_digits < 6)
        exponent = exponent * 10 + (body[i] - '0');
      else
        exponent_small = false;
      ++i, ++exp_digits;
    }
    if (exp_digits == 0) return false;
    if (exponent_negative) exponent = -exponent;
  }
  if (i != body.size()) return false;
  double exact = 0;
  if (exponent_small && int_digits + frac_digits <= 19 &&
      exact_float(mantissa, exponent - static_cast<std::int64_t>(frac_digits), exact)) {
    // The sign is applied last, so "-0" gives negative zero.
    out = negative ? -exact : exact;
    return true;
  }
  double value = 0;
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // Out-of-range magnitudes read as infinity or zero, as every float parser gives them. from_chars leaves the
  // value alone then, so the side is told by the power of ten of the first significant digit.
  if (ec == std::errc::result_out_of_range)
    value = (exponent_small ? leading_power(body, int_digits, exponent) : exponent) > 0
                ? std::numeric_limits<double>::infinity()
                : 0.0;
  else if (ec != std::errc() || ptr != body.data() + body.size())
    return false;
  out = negative ? -value : value;
  return true;
}

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end; January and February belong
  // to the year before.
  y -= m <= 2;
  // Eras are 400 years, or 146097 days. Division truncates toward zero, so negative years are
  // shifted by 399 first to round down.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the distance from 0000-03-01 to 1970-01-01. For the latter, era is 4 and doe 135080,
  // and 4 * 146097 + 135080 - 719468 is 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The defaults stand for whatever the pattern leaves out: "%Y-%m" gives the first of the month,
// and a pattern of times alone falls on 1970-01-01.
struct DatePattern::Parts {
  std::int64_t year = 1970, month = 1, day = 1, day_of_year = 0, hour = 0, minute = 0, second = 0, nanos = 0;
};

std::optional<DatePattern> DatePattern::compile(std::string_view pattern) {
  DatePattern p;
  p.text_ = std::string(pattern);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      p.steps_.push_back({Token::Literal, pattern[i]});
      continue;
    }
    // A pattern ending in a single % does not compile.
    if (++i >= pattern.size()) return std::nullopt;
    Token t;
    switch (pattern[i]) {
      case 'Y': t = Token::Year; break;
      case 'm': t = Token::Month; break;
      case 'd': t = Token::Day; break;
      case 'B': t = Token::MonthName; break;
      case 'j': t = Token::DayOfYear; break;
      case 'H': t = Token::Hour; break;
      case 'M': t = Token::Minute; break;
      case 'S': t = Token::Second; break;
      case '%': t = Token::Literal; break;
      case '.':
        if (i + 1 >= pattern.size() || pattern[i + 1] != 'f') return std::nullopt;
        ++i;
        t = Token::Fraction;
        break;
      default: return std::nullopt;
    }
    if (t == Token::Hour || t == Token::Minute || t == Token::Second || t == Token::Fraction) p.has_time_ = true;
    // The character matters only to Literal steps, where it is the one that "%%" asks for.
    p.steps_.push_back({t, '%'});
  }
  return p;
}

// Steps run left to right and never back up, so with "%m%d" the text "111" reads as month 11, day
// 1. Parts may be half filled when this returns false.
bool DatePattern::match(std::string_view text, Parts& parts) const {
  std::size_t pos = 0;
  bool month_given = false;
  for (const auto& step : steps_) {
    switch (step.token) {
      case Token::Literal:
        if (pos >= text.size() || text[pos] != step.literal) return false;
        ++pos;
        break;
      case Token::Year:
        if (!digits(text, pos, 4, 4, parts.year)) return false;
        break;
      case Token::Month:
        if (!digits(text, pos, 1, 2, parts.month)) return false;
        month_given = true;
        break;
      case Token::Day:
        if (!digits(text, pos, 1, 2, parts.day)) return false;
        break;
      case Token::MonthName: {
        bool found = false;
        for (std::size_t m = 0; m < 12 && !found; ++m) {
          std::string_view name = MONTHS[m];
          // pos never passes the end of the text, so substr cannot throw; a shorter remainder just
          // fails the comparison.
          if (equals_ignoring_case(text.substr(pos, name.size()), name)) {
            parts.month = static_cast<std::int64_t>(m) + 1;
            pos += name.size();
            found = true;
          }
        }
        if (!found) return false;
        month_given = true;
        break;
      }
      case Token::DayOfYear:
        if (!digits(text, pos, 1, 3, parts.day_of_year)) return false;
        break;
      case Token::Hour:
        if (!digits(text, pos, 1, 2, parts.hour) || parts.hour > 23) return false;
        break;
      case Token::Minute:
        if (!digits(text, pos, 1, 2, parts.minute) || parts.minute > 59) return false;
        break;
      case Token::Second:
        if (!digits(text, pos, 1, 2, parts.second) || parts.second > 59) return false;
        break;
      case Token::Fraction: {
        // The fraction is optional: without a point the step matches nothing. A point must be
        // followed by a digit.
        if (pos >= text.size() || text[pos] != '.') break;
        ++pos;
        std::size_t n = 0;
        std::int64_t nanos = 0;
        while (pos < text.size() && is_digit(text[pos])) {
          // Digits past the ninth are consumed but dropped, which cuts rather than rounds.
          if (n < 9) nanos = nanos * 10 + (text[pos] - '0');
          ++n, ++pos;
        }
        if (n == 0) return false;
        // Scales short fractions to nanoseconds: ".5" becomes 500000000.
        for (std::size_t k = n; k < 9; ++k) nanos *= 10;
        parts.nanos = nanos;
        break;
      }
    }
  }
  if (pos != text.size()) return false;
  // A month in the pattern takes precedence over the day of the year, which is then ignored.
  // Without one, the day of the year overrides a given day of the month.
  if (parts.day_of_year != 0 && !month_given) {
    if (parts.day_of_year > (is_leap(parts.year) ? 366 : 365)) return false;
    parts.month = 0;  // resolved from the day of the year below
    return true;
  }
  return parts.month >= 1 && parts.month <= 12 && parts.day >= 1 &&
         parts.day <= days_in_month(parts.year, static_cast<unsigned>(parts.month));
}

bool DatePattern::parse_days(std::string_view text, std::int64_t& days) const {
  Parts parts;
  if (!match(text, parts)) return false;
  // Month 0 is match's mark for a day of the year: day 60 of 2024 is 59 days after January 1,
  // February 29. Times in the pattern are still checked but do not affect the result.
  if (parts.month == 0)
    days = days_from_civil(parts.year, 1, 1) + parts.day_of_year - 1;
  else
    days = days_from_civil(parts.year, static_cast<unsigned>(parts.month), static_cast<unsigned>(parts.day));
  return true;
}

bool DatePattern::parse_instant(std::string_view text, std::int64_t& seconds, std::int64_t& nanos) const {
  Parts parts;
  if (!match(text, parts)) return false;
  std::int64_t days = parts.month == 0 ? days_from_civil(parts.year, 1, 1) + parts.day_of_year - 1
                                       : days_from_civil(parts.year, static_cast<unsigned>(parts.month),
                                                         static_cast<unsigned>(parts.day));
  // Before 1970 the seconds are negative while nanos still counts forward: 1969-12-31 23:59:59.5
  // gives -1 and 500000000.
  seconds = days * 86400 + parts.hour * 3600 + parts.minute * 60 + parts.second;
  nanos = parts.nanos;
  return true;
}

}  // namespace velmor::readers
