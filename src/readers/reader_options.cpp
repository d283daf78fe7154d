/*
 * Translates between the option enums and their command-line names, in both directions. Each enum
 * value serves as the index into its name table, so lookups by value and by name share one list.
 */
#include "readers/reader_options.hpp"

#include <array>

#include "util/unicode.hpp"

namespace velmor::readers {
namespace {

// The order must be that of the InputFormat enumerators; a name out of place would silently select
// another format.
constexpr std::array<std::string_view, 14> kInputFormatNames = {"dsv",    "csv",   "tsv",  "parquet", "jsonl",
                                                                "json",   "arrow", "fwf",  "sqlite",  "excel",
                                                                "logfmt", "avro",  "html", "markdown"};

constexpr std::array<std::string_view, 6> kInferTypeNames = {"all", "int", "float", "boolean", "date", "datetime"};

// Changes A to Z only and leaves other bytes alone, multi-byte characters included.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::span<const std::string_view> input_format_names() { return kInputFormatNames; }

std::string_view input_format_name(InputFormat format) {
  // at throws for a value beyond the table instead of reading past its end.
  return kInputFormatNames.at(static_cast<std::size_t>(format));
}

std::optional<InputFormat> input_format_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kInputFormatNames.size(); ++i)
    if (kInputFormatNames[i] == name) return static_cast<InputFormat>(i);
  return std::nullopt;
}

std::string_view infer_type_name(InferType type) { return kInferTypeNames.at(static_cast<std::size_t>(type)); }

// Splits at single spaces and ignores ASCII case: "Int date" gives the int and date types in that
// order, and duplicates are kept. An empty text or two spaces in a row yield an empty piece, which
// matches no name and fails.
Result<std::vector<InferType>> parse_infer_types(std::string_view text) {
  if (!unicode::valid_utf8(text)) return Error("invalid UTF-8");
  std::vector<InferType> types;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(' ', start);
    std::string_view piece =
        unicode::trim_white_space(text.substr(start, end == std::string_view::npos ? end : end - start));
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

// The inverse of parse_infer_types for a list that is not empty; an empty list gives an empty
// text, which that function refuses.
std::string infer_types_text(const std::vector<InferType>& types) {
  std::string out;
  for (InferType t : types) {
    if (!out.empty()) out += ' ';
    out += infer_type_name(t);
  }
  return out;
}

}  // namespace velmor::readers
