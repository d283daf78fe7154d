/*
 * Recognises the kind of a workbook from its bytes and hands it to the matching reader, and holds
 * the helpers that deal with cell references, escapes, sheet order and used ranges. open_workbook
 * looks at the leading signature first, then, for zip archives, at the entries inside. One
 * ExpansionBudget, sized from the input, is passed along through all the zip-based steps, so their
 * costs add up.
 */
#include "readers/workbook/workbook.hpp"

#include <algorithm>
#include <cctype>
#include <limits>

#include "readers/workbook/formats.hpp"
#include "readers/workbook/package.hpp"
#include "util/unicode.hpp"

namespace velmor::workbook {

namespace {

constexpr std::uint32_t MAX_COLUMNS = 1u << 14;  // XFD
constexpr std::uint32_t MAX_ROWS = 1u << 20;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool starts_with_bytes(std::string_view bytes, std::string_view magic) { return bytes.starts_with(magic); }

Error unknown_kind() { return Error("Cannot detect file format"); }

}  // namespace

CellRange cell_range(const Sheet& sheet) {
  // Needed before the scan: without cells, top and left would keep their starting maximum and the
  // subtraction would wrap.
  if (sheet.cells.empty()) return {};
  std::uint32_t top = std::numeric_limits<std::uint32_t>::max(), left = top, bottom = 0, right = 0;
  for (const Cell& c : sheet.cells) {
    top = std::min(top, c.row);
    bottom = std::max(bottom, c.row);
    left = std::min(left, c.column);
    right = std::max(right, c.column);
  }
  // Cells at (2, 1) and (5, 3) give first row 2, first column 1, 4 rows and 3 columns. Widening
  // before the + 1 keeps a full 32-bit span from wrapping to 0 where size_t is 64 bits.
  return {top, left, std::size_t{bottom} - top + 1, std::size_t{right} - left + 1};
}

std::optional<CellReference> parse_cell_reference(std::string_view text) {
  std::size_t i = 0;
  std::uint64_t column = 0;
  for (; i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])); ++i) {
    // Letters are base-26 digits from 1 to 26: "AA" is 1 * 26 + 1 = 27, returned as column 26.
    // "XFD" gives 16,384, the last one allowed.
    column = column * 26 + static_cast<unsigned>(std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 1);
    // Tested at every letter, so a long run of letters ends here before the number can overflow;
    // the row loop does the same.
    if (column > MAX_COLUMNS) return std::nullopt;
  }
  if (i == 0) return std::nullopt;
  CellReference ref{static_cast<std::uint32_t>(column - 1), std::nullopt};
  if (i == text.size()) return ref;
  std::uint64_t row = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    row = row * 10 + static_cast<unsigned>(text[i] - '0');
    if (row > MAX_ROWS) return std::nullopt;
  }
  // Rows count from 1 in the text, and row - 1 would wrap for "A0".
  if (row == 0) return std::nullopt;
  ref.row = static_cast<std::uint32_t>(row - 1);
  return ref;
}

std::string decode_ooxml_escapes(std::string_view text) {
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // An escape is exactly 7 characters, so the length test covers every index read here and
    // below. Anything that doesn't fit is copied as it stands.
    if (text[i] == '_' && i + 7 <= text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
      int a = hex_digit(text[i + 2]), b = hex_digit(text[i + 3]), c = hex_digit(text[i + 4]),
          d = hex_digit(text[i + 5]);
      if (a >= 0 && b >= 0 && c >= 0 && d >= 0) {
        unicode::append_utf8(out, static_cast<char32_t>((a << 12) | (b << 8) | (c << 4) | d));
        // Jumps past the closing underscore, so it can't open another escape: "_x005F_x000D_"
        // becomes the literal text "_x000D_".
        i += 7;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

void sort_sheets_by_name(std::vector<Sheet>& sheets) {
  // std::string compares its characters as unsigned bytes, so capitals come before small letters
  // and non-ASCII names after both.
  std::stable_sort(sheets.begin(), sheets.end(), [](const Sheet& a, const Sheet& b) { return a.name < b.name; });
}

Result<Workbook> open_workbook(std::string_view bytes, ExpansionLimits limits) {
  Workbook book;
  if (starts_with_bytes(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
    book.kind = WorkbookKind::Xls;
    VELMOR_TRY(read_xls(bytes, book));
    return book;
  }
  // The second signature is that of a zip archive without entries. It passes here but ends as an
  // unknown kind, having no workbook part.
  if (!starts_with_bytes(bytes, "PK\x03\x04") && !starts_with_bytes(bytes, std::string_view("PK\x05\x06", 4)))
    return unknown_kind();
  auto zip = ZipArchive::open(bytes);
  if (!zip) return unknown_kind();
  ExpansionBudget budget(bytes.size(), limits.ratio, limits.floor);
  // Both entries are looked at, since an Office package may hold a part called content.xml as
  // well; [Content_Types].xml marks it as one.
  if (zip->has("content.xml") && !zip->has("[Content_Types].xml")) {
    book.kind = WorkbookKind::Ods;
    VELMOR_TRY(read_ods(*zip, book, budget));
    return book;
  }
  auto main_part = office_document(*zip, budget);
  if (!main_part.ok()) return std::move(main_part).error();
  // The ending of the main part decides between binary and XML workbooks; xlsm takes the XML
  // branch and is reported as Xlsx.
  if (main_part->ends_with(".bin")) {
    book.kind = WorkbookKind::Xlsb;
    VELMOR_TRY(read_xlsb(*zip, *main_part, book, budget));
  } else if (main_part->ends_with(".xml")) {
    book.kind = WorkbookKind::Xlsx;
    VELMOR_TRY(read_xlsx(*zip, *main_part, book, budget));
  } else {
    return unknown_kind();
  }
  return book;
}

}  // namespace velmor::workbook
