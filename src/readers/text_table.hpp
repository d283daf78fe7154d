#pragma once
// Plain tables of texts, as the text-format readers produce them before a frame is built.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace velmor::readers {

// A cell borrowed from a text that outlives the table: null has no data at all, the empty text has data.
using TextCell = std::string_view;
inline constexpr TextCell NULL_CELL{};
inline bool is_null_cell(TextCell cell) { return cell.data() == nullptr; }
// The cell of a text, never null (an empty view without data becomes the empty text).
inline TextCell text_cell(std::string_view text) { return text.data() ? text : std::string_view("", 0); }

// Dense columns of one height.
struct TextTable {
  std::vector<std::string> names;
  std::vector<std::vector<TextCell>> columns;
  std::size_t height = 0;
};

// Rows of owned cell texts of any length.
using TextRows = std::vector<std::vector<std::string>>;

// A reader holds at most this many cells for an input of `input_bytes` bytes: inputs that ask for far more
// cells than they have bytes (many widths over short lines, a new key on every line) fail instead of
// exhausting memory.
Status check_cell_count(std::size_t columns, std::size_t rows, std::size_t input_bytes);

// Bounds what a reader collects when the input can ask for more than its own size (nested HTML tables repeat
// the inner cells in the outer ones): every cell costs its text and a fixed overhead.
class CellBudget {
public:
  // What any input may spend, however small; tests pass less to reach the bound on small inputs.
  static constexpr std::size_t least = std::size_t{64} << 20;
  explicit CellBudget(std::size_t input_bytes, std::size_t least_bytes = least);
  Status charge(std::size_t text_bytes);

private:
  std::size_t left_;
};

// Column names plus rows of cell texts, as the HTML and Markdown readers collect them.
struct RowTable {
  std::vector<std::string> names;
  TextRows rows;
};

// One name per header text, all different: an empty text takes the base "column"; a repeated base takes
// the first of base_2, base_3, ... that is still free.
std::vector<std::string> unique_header_names(const std::vector<std::string>& headers);

}  // namespace velmor::readers
