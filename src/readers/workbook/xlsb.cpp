/*
 * Reads the binary form of a workbook: read_xlsb takes the sheet list from the workbook part,
 * loads the shared strings, then adds the sheets it can read to book.sheets. Records splits an
 * unpacked part into typed records, and a Body decodes one record's fields in order, so a caller
 * may read several fields and test ok() once afterwards. The shared strings have to be loaded
 * before the sheets, since cells name them by position. Damage to the sheet list or the shared
 * strings fails the whole read; a damaged sheet is left out.
 */
#include <cstring>

#include "readers/workbook/cell_text.hpp"
#include "readers/workbook/formats.hpp"
#include "readers/workbook/package.hpp"

namespace velmor::workbook {

namespace {

// Record numbers of the binary workbook format.
enum : std::uint32_t {
  ROW_HEADER = 0,
  CELL_BLANK = 1,
  CELL_RK = 2,
  CELL_ERROR = 3,
  CELL_BOOL = 4,
  CELL_REAL = 5,
  CELL_STRING = 6,
  CELL_SHARED_STRING = 7,
  FORMULA_STRING = 8,
  FORMULA_NUMBER = 9,
  FORMULA_BOOL = 10,
  FORMULA_ERROR = 11,
  // The short forms of cells 1 to 7: no column of their own, they follow the previous cell of the row.
  SHORT_BLANK = 12,
  SHORT_RK = 13,
  SHORT_ERROR = 14,
  SHORT_BOOL = 15,
  SHORT_REAL = 16,
  SHORT_STRING = 17,
  SHORT_SHARED_STRING = 18,
  SHARED_STRING_ITEM = 19,
  CELL_RICH_STRING = 62,
  BEGIN_BOOK = 131,
  BUNDLED_SHEET = 156,
};

// Rows and columns count from zero here, so the highest accepted are row 1,048,575 and column
// 16,383.
constexpr std::uint32_t MAX_ROWS = 1u << 20;
constexpr std::uint32_t MAX_COLUMNS = 1u << 14;

// Reads fields of one record body; any read past its end marks it broken.
class Body {
public:
  explicit Body(std::string_view bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  // The end itself is a legal position, but pos_ never passes it. The size() - pos_ subtractions
  // below rely on that: they are unsigned and would wrap.
  void seek(std::size_t at) { at <= bytes_.size() ? void(pos_ = at) : void(ok_ = false); }
  std::uint8_t u8() {
    if (pos_ + 1 > bytes_.size()) return ok_ = false, 0;
    return static_cast<std::uint8_t>(bytes_[pos_++]);
  }
  std::uint32_t u32() {
    // A failed read returns zero and leaves pos_ alone, so a later, shorter read may still
    // succeed; ok_ stays false all the same, and is what callers must test.
    if (bytes_.size() - pos_ < 4) return ok_ = false, 0;
    auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + pos_);
    pos_ += 4;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
  }
  double f64() {
    double v = 0;
    if (bytes_.size() - pos_ < 8) return ok_ = false, 0;
    // Copied byte by byte because the field can start at any offset, which a double pointer may
    // not.
    std::memcpy(&v, bytes_.data() + pos_, 8);
    pos_ += 8;
    return v;
  }
  // XLWideString; a null one (count 0xFFFFFFFF) is nothing.
  std::optional<std::string> wide_string() {
    std::uint32_t count = u32();
    if (!ok_ || count == 0xFFFFFFFFu) return std::nullopt;
    // Halving the bytes left avoids the overflow that doubling count could cause with a 32-bit
    // size_t. With 7 bytes left 3 units fit, so a count of 4 breaks the body.
    if ((bytes_.size() - pos_) / 2 < count) return ok_ = false, std::nullopt;
    std::string out;
    append_utf16le(out, reinterpret_cast<const unsigned char*>(bytes_.data() + pos_), count);
    pos_ += std::size_t{count} * 2;
    return out;
  }

private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// Walks the records of a stream: a type of one or two 7-bit groups, a size of up to four.
class Records {
public:
  explicit Records(std::string_view stream) : stream_(stream) {}
  bool broken() const { return broken_; }
  bool next(std::uint32_t& type, std::string_view& body) {
    if (pos_ >= stream_.size()) return false;
    std::uint32_t t = 0, size = 0;
    // The size is compared with what is left because substr would quietly shorten the body. False
    // is also the result at the ordinary end of the stream, so callers have to ask broken() after
    // their loop.
    if (!varint(t, 2) || !varint(size, 4) || stream_.size() - pos_ < size) return broken_ = true, false;
    type = t;
    body = stream_.substr(pos_, size);
    pos_ += size;
    return true;
  }

private:
  bool varint(std::uint32_t& out, int groups) {
    out = 0;
    for (int i = 0; i < groups; ++i) {
      if (pos_ >= stream_.size()) return false;
      auto b = static_cast<std::uint8_t>(stream_[pos_++]);
      // The low group comes first: the bytes 0x9C 0x01 give 0x1C + (1 << 7) = 156, a
      // BUNDLED_SHEET. A type whose second byte still has the flag bit set is refused below.
      out |= std::uint32_t{b & 0x7Fu} << (7 * i);
      if (!(b & 0x80)) return true;
    }
    return groups == 4;  // a size's fourth group may carry the flag bit
  }
  std::string_view stream_;
  std::size_t pos_ = 0;
  bool broken_ = false;
};

struct SheetEntry {
  std::string name;
  std::string relationship;
};

Result<std::vector<SheetEntry>> read_book(std::string_view stream) {
  Records records(stream);
  std::uint32_t type;
  std::string_view body;
  std::vector<SheetEntry> sheets;
  bool first = true;
  while (records.next(type, body)) {
    // A wrong opening record means another format, hence the separate message; an empty stream
    // leaves first set and is reported as damage after the loop.
    if (first && type != BEGIN_BOOK) return Error("Cannot detect file format");
    first = false;
    if (type != BUNDLED_SHEET) continue;
    Body b(body);
    b.seek(8);  // state and tab id
    auto relationship = b.wide_string();
    auto name = b.wide_string();
    if (!b.ok()) return Error("the binary workbook's sheet list is damaged");
    sheets.push_back({name.value_or(""), relationship.value_or("")});
  }
  if (first || records.broken()) return Error("the binary workbook's sheet list is damaged");
  return sheets;
}

Status read_shared_strings(std::string_view stream, Workbook& book, std::vector<std::string_view>& out) {
  Records records(stream);
  std::uint32_t type;
  std::string_view body;
  while (records.next(type, body)) {
    if (type != SHARED_STRING_ITEM) continue;
    Body b(body);
    b.u8();  // rich-text and phonetic flags: only the plain text is shown
    auto text = b.wide_string();
    if (!b.ok()) return Error("the binary workbook's shared strings are damaged");
    // A null string still takes a slot: cells refer to items by position, and skipping one would
    // shift all later indexes.
    out.push_back(book.texts.store(text.value_or("")));
  }
  if (records.broken()) return Error("the binary workbook's shared strings are damaged");
  return ok_status();
}

// The display text of one cell record, or nothing for a blank; false when the record is broken.
bool cell_value(std::uint32_t type, Body& b, Workbook& book, const std::vector<std::string_view>& shared,
                std::optional<std::string_view>& text) {
  switch (type) {
    // A blank succeeds without a text, so read_sheet stores no cell but still moves its column on.
    case CELL_BLANK: text.reset(); return true;
    case CELL_RK: text = book.texts.store(rk_text(b.u32())); break;
    case CELL_ERROR:
    case FORMULA_ERROR: text = error_text(b.u8()); break;
    case CELL_BOOL:
    case FORMULA_BOOL: text = boolean_text(b.u8() != 0); break;
    case CELL_REAL:
    case FORMULA_NUMBER: text = book.texts.store(number_text(b.f64())); break;
    // The rich form has one flag byte ahead of the same string; whatever follows the text is not
    // read.
    case CELL_RICH_STRING: b.u8(); [[fallthrough]];
    case CELL_STRING:
    case FORMULA_STRING: text = book.texts.store(b.wide_string().value_or("")); break;
    case CELL_SHARED_STRING: {
      std::uint32_t index = b.u32();
      // With 3 strings the last legal index is 2. An index cut short reads as 0 and may pass this
      // test, but b.ok() below still rejects the record.
      if (index >= shared.size()) return false;
      text = shared[index];
      break;
    }
    default: return false;
  }
  return b.ok();
}

bool is_cell(std::uint32_t type) { return (type >= CELL_BLANK && type <= FORMULA_ERROR) || type == CELL_RICH_STRING; }
bool is_short_cell(std::uint32_t type) { return type >= SHORT_BLANK && type <= SHORT_SHARED_STRING; }

Status read_sheet(std::string_view stream, Workbook& book, const std::vector<std::string_view>& shared, Sheet& sheet) {
  Records records(stream);
  std::uint32_t type, row = 0;
  std::uint32_t next_column = 0;  // after the last cell record since the row header, where a short cell goes
  std::string_view body;
  while (records.next(type, body)) {
    if (type == ROW_HEADER) {
      Body b(body);
      row = b.u32();
      // Fails the sheet, as the cells that follow would otherwise land in the wrong row.
      if (!b.ok() || row >= MAX_ROWS) return Error("bad row header");
      next_column = 0;
      continue;
    }
    bool short_form = is_short_cell(type);
    if (!short_form && !is_cell(type)) continue;
    Body b(body);
    // A short cell that opens its row stands in the first column.
    std::uint32_t column = short_form ? next_column : b.u32();
    b.u32();  // style and flags
    std::optional<std::string_view> text;
    // Short types map to long ones by a fixed offset: SHORT_REAL gives 16 - 12 + 1 = 5, CELL_REAL.
    // This holds only while both runs of the enum keep the same order.
    std::uint32_t long_type = short_form ? type - SHORT_BLANK + CELL_BLANK : type;
    // ok() comes first so that a column cut short, which reads as 0, isn't taken for the first
    // column.
    if (!b.ok() || column >= MAX_COLUMNS || !cell_value(long_type, b, book, shared, text))
      return Error("bad cell record");
    // Blanks count too: after a long cell in column 4, a short blank takes 5 and the next short
    // cell 6.
    next_column = column + 1;
    if (text) sheet.cells.push_back({row, column, *text});
  }
  if (records.broken()) return Error("truncated record");
  return ok_status();
}

}  // namespace

Status read_xlsb(const ZipArchive& zip, const std::string& workbook_part, Workbook& book, ExpansionBudget& budget) {
  auto rels = read_relationships(zip, workbook_part, budget);
  if (!rels.ok()) return std::move(rels).error();
  auto stream = zip.read(workbook_part, budget);
  if (!stream.ok()) return std::move(stream).error();
  auto entries = read_book(*stream);
  if (!entries.ok()) return std::move(entries).error();
  std::vector<std::string_view> shared;
  // Several shared string parts would fill one list, the indexes of the second running on from the
  // first.
  for (const auto& r : *rels) {
    if (!relationship_is(r, "sharedStrings") || !zip.has(r.target)) continue;
    auto strings = zip.read(r.target, budget);
    if (!strings.ok()) return std::move(strings).error();
    VELMOR_TRY(read_shared_strings(*strings, book, shared));
  }
  for (const auto& entry : *entries) {
    const Relationship* target = nullptr;
    // The loop has no break, so the last relationship with this id wins.
    for (const auto& r : *rels)
      if (r.id == entry.relationship) target = &r;
    if (!target || relationship_is(*target, "chartsheet") || !zip.has(target->target)) continue;
    auto part = zip.read(target->target, budget);
    if (!part.ok()) {
      // A spent budget ends the whole read; any other failure here costs just this sheet.
      if (budget.exhausted()) return std::move(part).error();
      continue;
    }
    Sheet sheet{entry.name, {}};
    // Added only when read to the end, so a damaged sheet leaves no partial cells in the book.
    if (read_sheet(*part, book, shared, sheet).ok()) book.sheets.push_back(std::move(sheet));
  }
  return ok_status();
}

}  // namespace velmor::workbook
