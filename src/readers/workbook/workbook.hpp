#pragma once
// Spreadsheet workbooks (xls, xlsx, xlsm, xlsb, ods) opened from bytes, the kind recognised from the content.
// Every sheet comes as its non-empty cells, each already its display text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "collections/text_arena.hpp"
#include "util/error.hpp"

namespace velmor::workbook {

enum class WorkbookKind { Xls, Xlsx, Xlsb, Ods };

struct Cell {
  std::uint32_t row;     // 0-based
  std::uint32_t column;  // 0-based
  std::string_view text;
};

struct Sheet {
  std::string name;
  std::vector<Cell> cells;  // only cells holding something (an empty text counts); rows ascending
};

// The rectangle from the first to the last used row and column; empty without cells.
struct CellRange {
  std::uint32_t first_row = 0;
  std::uint32_t first_column = 0;
  std::size_t rows = 0;
  std::size_t columns = 0;
};
CellRange cell_range(const Sheet& sheet);

struct Workbook {
  WorkbookKind kind;
  // xlsx, xlsm and xlsb: workbook order, unreadable sheets left out; xls and ods: byte order of the names.
  std::vector<Sheet> sheets;
  collections::TextArena texts;  // holds every cell text
};

// "Cannot detect file format" when the bytes are no workbook of a known kind. Decompressed parts and repeated
// cells may together take `expansion_ratio` times the workbook's size, and never less than `expansion_floor`
// bytes: more is refused as a zip bomb.
struct ExpansionLimits {
  std::size_t ratio = 100;
  std::size_t floor = std::size_t{512} << 20;
};
Result<Workbook> open_workbook(std::string_view bytes, ExpansionLimits limits = {});

}  // namespace velmor::workbook
