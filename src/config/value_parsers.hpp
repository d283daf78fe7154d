#pragma once
// The value rules of the command line: text in, value or the reason for refusing it out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace velmor {

// Exactly one Unicode scalar value.
Result<char32_t> parse_char(std::string_view text);
// An optional "+" and decimal digits, up to the range of a 64-bit size.
Result<std::size_t> parse_unsigned(std::string_view text);
// A decimal integer read as a signed 64-bit number that lies in 0..=4294967295.
Result<std::uint32_t> parse_pid(std::string_view text);

}  // namespace velmor
