#pragma once
// Fixed-width text: columns told apart by their position on the line, widths given or detected. Positions,
// widths and lengths count characters (Unicode scalar values); white space is the White_Space property.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "readers/text_table.hpp"
#include "util/error.hpp"

namespace velmor::readers {

struct FwfLayout {
  std::span<const std::size_t> widths;  // empty: detect them
  bool has_header = true;
  std::size_t separator_length = 1;
  bool flexible_width = true;
};

enum class LineRefusal { EmptyLine, WidthMismatch };
const char* refusal_text(LineRefusal refusal);  // "Empty line", "Width Missmatch"

// Per character of a trimmed, non-empty line, whether it is white space; the line's length is the size.
void whitespace_positions(std::string_view line, std::vector<char>& flags);

// Each run of positions blank in every non-blank (trimmed) line ends a column at its last blank; the last
// column runs to the end of the longest line. Empty when no line holds anything but white space.
std::vector<std::size_t> detect_widths(std::string_view text);

// One field per width, as slices of the line; refuses an empty line, and with strict widths a line that ends
// before its last field is full. Characters after the last field are not looked at.
std::optional<LineRefusal> split_fixed_width(std::string_view line, std::span<const std::size_t> widths,
                                             std::size_t separator_length, bool flexible_width,
                                             std::vector<std::string_view>& fields);

// The whole table: names from the header (or column_1, column_2, ...), fields trimmed, refused data lines
// skipped. No data row gives no columns. Fails only on a header line that is missing or refused.
Result<TextTable> parse_fixed_width(std::string_view text, const FwfLayout& layout);

}  // namespace velmor::readers
