/*
 * Turns command-line texts into characters and numbers, with an error text for each way of
 * failing. Both number parsers share parse_decimal and differ in the integer type and in whether a
 * minus sign is allowed.
 */
#include "config/value_parsers.hpp"

#include <limits>

#include "util/unicode.hpp"

namespace velmor {
namespace {

// Reads decimal digits after an optional sign, in the order a digit-by-digit reader meets its failures.
template <typename T>
Result<T> parse_decimal(std::string_view text, bool allow_minus) {
  if (text.empty()) return Error("cannot parse integer from empty string");
  bool negative = false;
  std::string_view digits = text;
  // Without allow_minus a leading '-' stays in the text and fails below as an invalid digit.
  if (digits.front() == '+' || (allow_minus && digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
    if (digits.empty()) return Error("invalid digit found in string");
  }
  T value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return Error("invalid digit found in string");
    T digit = static_cast<T>(c - '0');
    if (negative) {
      // Negative numbers are built downwards, because the minimum has no positive counterpart. The
      // limit is tested before multiplying: for 64 bits, -922337203685477580 may still take the
      // digit 8, but 9 is too small.
      if (value < (std::numeric_limits<T>::min() + digit) / 10) return Error("number too small to fit in target type");
      value = static_cast<T>(value * 10 - digit);
    } else {
      if (value > (std::numeric_limits<T>::max() - digit) / 10) return Error("number too large to fit in target type");
      value = static_cast<T>(value * 10 + digit);
    }
  }
  return value;
}

}  // namespace

Result<char32_t> parse_char(std::string_view text) {
  auto scalars = unicode::decode_utf8(text);
  if (!scalars) return Error("invalid UTF-8");
  if (scalars->empty()) return Error("cannot parse char from empty string");
  // Counts code points, not bytes: a two-byte "é" passes, while a letter followed by a combining
  // mark is refused.
  if (scalars->size() > 1) return Error("too many characters in string");
  return scalars->front();
}

Result<std::size_t> parse_unsigned(std::string_view text) {
  auto value = parse_decimal<std::uint64_t>(text, false);
  if (!value) return std::move(value).error();
  return static_cast<std::size_t>(*value);
}

Result<std::uint32_t> parse_pid(std::string_view text) {
  // Read as signed 64-bit so that "-1" and "4294967296" both reach the range message below.
  auto value = parse_decimal<std::int64_t>(text, true);
  if (!value) return std::move(value).error();
  if (*value < 0 || *value > std::numeric_limits<std::uint32_t>::max())
    return Error::format("{} is not in 0..={}", *value, std::numeric_limits<std::uint32_t>::max());
  return static_cast<std::uint32_t>(*value);
}

}  // namespace velmor
