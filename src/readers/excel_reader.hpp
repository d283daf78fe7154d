#pragma once
// Workbooks to frames: one per sheet, named by the sheet; columns named by their spreadsheet letters, every
// row of the used range a data row, every non-empty cell its display text.

#include <cstdint>
#include <string>

#include "engine/frame.hpp"
#include "readers/reader.hpp"
#include "readers/workbook/workbook.hpp"
#include "util/error.hpp"

namespace velmor::readers {

// A, B, ..., Z, AA, AB, ..., ZZ, AAA for the 0-based column index.
std::string spreadsheet_column_name(std::uint64_t index);

// The frame of a sheet's used range; `workbook_bytes` bounds how sparse a range may be.
Result<engine::Frame> sheet_to_frame(workbook::Sheet& sheet, std::size_t workbook_bytes);

}  // namespace velmor::readers
