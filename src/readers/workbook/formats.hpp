#pragma once
// The readers of each workbook kind; open_workbook chooses among them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "readers/workbook/budget.hpp"
#include "readers/workbook/workbook.hpp"
#include "readers/workbook/zip_archive.hpp"
#include "util/error.hpp"

namespace velmor::workbook {

// xlsx and xlsm: the workbook part is SpreadsheetML.
Status read_xlsx(const ZipArchive& zip, const std::string& workbook_part, Workbook& book, ExpansionBudget& budget);
// xlsb: the workbook part is a binary record stream.
Status read_xlsb(const ZipArchive& zip, const std::string& workbook_part, Workbook& book, ExpansionBudget& budget);
// ods: content.xml of an OpenDocument spreadsheet.
Status read_ods(const ZipArchive& zip, Workbook& book, ExpansionBudget& budget);
// xls: BIFF8 in a compound file.
Status read_xls(std::string_view bytes, Workbook& book);

// Column letters and row digits of an A1 reference ("B3" is column 1, row 2); the row is absent when the
// reference has no digits. False for anything else or beyond the largest sheet.
struct CellReference {
  std::uint32_t column;
  std::optional<std::uint32_t> row;
};
std::optional<CellReference> parse_cell_reference(std::string_view text);

// The _xHHHH_ escapes of Office XML strings decoded.
std::string decode_ooxml_escapes(std::string_view text);

// Sorts sheets into byte order of their names, keeping the order of equal names.
void sort_sheets_by_name(std::vector<Sheet>& sheets);

}  // namespace velmor::workbook
