#pragma once
// The value rules of the command line: text in, value or the reason for refusing it out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/args.hpp"
#include "util/error.hpp"

namespace velmor {

// The accepted names of the input formats, in the order of InputFormat.
std::span<const std::string_view> input_format_names();
std::string_view input_format_name(InputFormat format);
std::optional<InputFormat> input_format_from_name(std::string_view name);

std::string_view infer_type_name(InferType type);
// Splits at every single space; each piece is trimmed and compared without case. Repeats are kept.
Result<std::vector<InferType>> parse_infer_types(std::string_view text);
// The names joined by one space: the form that parse_infer_types reads back.
std::string infer_types_text(const std::vector<InferType>& types);

// Exactly one Unicode scalar value.
Result<char32_t> parse_char(std::string_view text);
// An optional "+" and decimal digits, up to the range of a 64-bit size.
Result<std::size_t> parse_unsigned(std::string_view text);
// A decimal integer read as a signed 64-bit number that lies in 0..=4294967295.
Result<std::uint32_t> parse_pid(std::string_view text);

}  // namespace velmor
