#include "config/value_parsers.hpp"

#include <array>
#include <limits>

#include "util/unicode.hpp"

namespace velmor {
namespace {

constexpr std::array<std::string_view, 14> kInputFormatNames = {
    "dsv", "csv", "tsv", "parquet", "jsonl", "json", "arrow", "fwf", "sqlite", "excel", "logfmt", "avro", "html",
    "markdown"};

constexpr std::array<std::string_view, 6> kInferTypeNames = {"all", "int", "float", "boolean", "date", "datetime"};

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Reads decimal digits after an optional sign, in the order a digit-by-digit reader meets its failures.
template <typename T>
Result<T> parse_decimal(std::string_view text, bool allow_minus) {
  if (text.empty()) return Error("cannot parse integer from empty string");
  bool negative = false;
  std::string_view digits = text;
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

std::span<const std::string_view> input_format_names() { return kInputFormatNames; }

std::string_view input_format_name(InputFormat format) {
  return kInputFormatNames.at(static_cast<std::size_t>(format));
}

std::optional<InputFormat> input_format_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kInputFormatNames.size(); ++i)
    if (kInputFormatNames[i] == name) return static_cast<InputFormat>(i);
  return std::nullopt;
}

std::string_view infer_type_name(InferType type) { return kInferTypeNames.at(static_cast<std::size_t>(type)); }

Result<std::vector<InferType>> parse_infer_types(std::string_view text) {
  if (!unicode::valid_utf8(text)) return Error("invalid UTF-8");
  std::vector<InferType> types;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(' ', start);
    std::string_view piece = unicode::trim_white_space(text.substr(start, end == std::string_view::npos ? end : end - start));
    std::string lower = ascii_lower(piece);
    bool found = false;
    for (std::size_t i = 0; i < kInferTypeNames.size() && !found; ++i) {
      if (kInferTypeNames[i] == lower) {
        types.push_back(static_cast<InferType>(i));
        found = true;
      }
    }
    if (!found) return Error::format("Unknown type: {}", piece);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return types;
}

std::string infer_types_text(const std::vector<InferType>& types) {
  std::string out;
  for (InferType t : types) {
    if (!out.empty()) out += ' ';
    out += infer_type_name(t);
  }
  return out;
}

Result<char32_t> parse_char(std::string_view text) {
  auto scalars = unicode::decode_utf8(text);
  if (!scalars) return Error("invalid UTF-8");
  if (scalars->empty()) return Error("cannot parse char from empty string");
  if (scalars->size() > 1) return Error("too many characters in string");
  return scalars->front();
}

Result<std::size_t> parse_unsigned(std::string_view text) {
  auto value = parse_decimal<std::uint64_t>(text, false);
  if (!value) return std::move(value).error();
  return static_cast<std::size_t>(*value);
}

Result<std::uint32_t> parse_pid(std::string_view text) {
  auto value = parse_decimal<std::int64_t>(text, true);
  if (!value) return std::move(value).error();
  if (*value < 0 || *value > std::numeric_limits<std::uint32_t>::max())
    return Error::format("{} is not in 0..={}", *value, std::numeric_limits<std::uint32_t>::max());
  return static_cast<std::uint32_t>(*value);
}

}  // namespace velmor
