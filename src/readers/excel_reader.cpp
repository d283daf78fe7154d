/*
 * Turns a workbook into one named frame per sheet, in the order the workbook lists them. The whole
 * input is read into memory and opened, then sheet_to_frame measures each sheet's used range, puts
 * its cells in row order and feeds them to the frame builder in batches of rows.
 */
#include "readers/excel_reader.hpp"

#include <algorithm>

#include "readers/input_bytes.hpp"
#include "readers/text_frame.hpp"

namespace velmor::readers {

// Letters are found from the right. There is no zero digit, hence the minus one after each
// division: 27 gives B, then 27 / 26 - 1 = 0 gives A, so AB.
std::string spreadsheet_column_name(std::uint64_t index) {
  std::string name(1, static_cast<char>('A' + index % 26));
  while (index >= 26) {
    index = index / 26 - 1;
    name.insert(name.begin(), static_cast<char>('A' + index % 26));
  }
  return name;
}

Result<engine::Frame> sheet_to_frame(workbook::Sheet& sheet, std::size_t workbook_bytes) {
  workbook::CellRange range = workbook::cell_range(sheet);
  if (range.columns == 0) return engine::Frame();
  // Runs before anything is sized by the range, since two far apart cells can span a huge one.
  VELMOR_TRY(check_cell_count(range.columns, range.rows, std::max(workbook_bytes, sheet.cells.size())));
  auto by_position = [](const workbook::Cell& a, const workbook::Cell& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  };
  // The batches below need row order. The stable sort keeps cells at the same position in their
  // stored order.
  if (!std::is_sorted(sheet.cells.begin(), sheet.cells.end(), by_position))
    std::stable_sort(sheet.cells.begin(), sheet.cells.end(), by_position);
  std::vector<std::string> names;
  std::vector<bool> has_text(range.columns, false);
  for (std::size_t j = 0; j < range.columns; ++j) names.push_back(spreadsheet_column_name(range.first_column + j));
  for (const auto& cell : sheet.cells) has_text[cell.column - range.first_column] = true;
  std::size_t next = 0;
  // The cursor next outlives each call, so batches must arrive in ascending row order. A cell
  // beyond the batch stops the loop and waits: with first 0 and count 100, row 100 is left for the
  // next call.
  return build_text_frame(std::move(names), has_text, range.rows,
                          [&](std::size_t first, std::size_t count, engine::FrameBuilder& builder) {
                            for (; next < sheet.cells.size(); ++next) {
                              const auto& cell = sheet.cells[next];
                              std::size_t row = cell.row - range.first_row;
                              if (row >= first + count) break;
                              builder.set_string(cell.column - range.first_column, row - first, cell.text);
                            }
                          });
}

// An error in one sheet fails the whole read; no partial list is returned.
Result<NamedFrames> ExcelToDataFrames::read(ReaderInput input) const {
  auto bytes = InputBytes::read(input);
  if (!bytes.ok()) return std::move(bytes).error();
  auto book = workbook::open_workbook(bytes->bytes());
  if (!book.ok()) return std::move(book).error();
  NamedFrames out;
  for (auto& sheet : book->sheets) {
    auto frame = sheet_to_frame(sheet, bytes->bytes().size());
    if (!frame.ok()) return std::move(frame).error();
    out.emplace_back(sheet.name, std::move(*frame));
  }
  return out;
}

}  // namespace velmor::readers
