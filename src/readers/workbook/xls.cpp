/*
 * Reads BIFF5 and BIFF8 workbooks out of a compound file. read_xls fetches the workbook stream,
 * read_globals collects the code page, shared strings and sheet list from its first section, and a
 * SheetReader then reads each sheet from its offset in the same stream. RecordStream splits the
 * stream into records joined with their continuations, and Reader takes values from one such
 * record. Records and parts are views into the stream, which must outlive them, while texts
 * decoded from it are stored in the workbook's arena. Structural damage ends the whole read with
 * an error.
 */
#include <unicode/ucnv.h>

#include <cstring>

#include "readers/workbook/cell_text.hpp"
#include "readers/workbook/compound_file.hpp"
#include "readers/workbook/formats.hpp"

namespace velmor::workbook {

namespace {

// Record numbers of BIFF5 and BIFF8.
enum : std::uint16_t {
  FORMULA = 0x0006,
  END_OF_FILE = 0x000A,
  FILEPASS = 0x002F,
  CONTINUE = 0x003C,
  CODEPAGE = 0x0042,
  BOUNDSHEET = 0x0085,
  MULRK = 0x00BD,
  RSTRING = 0x00D6,
  SST = 0x00FC,
  LABELSST = 0x00FD,
  NUMBER = 0x0203,
  LABEL = 0x0204,
  BOOLERR = 0x0205,
  STRING = 0x0207,
  RK = 0x027E,
  BOF = 0x0809,
};

constexpr std::size_t MAX_COLUMNS = 256;
constexpr std::size_t MAX_ROWS_BIFF5 = 16384;  // BIFF8 rows are 16-bit, as many as the format holds

Error damaged(const char* what) { return Error::format("the workbook is damaged: {}", what); }
Error encrypted() { return Error("the workbook is encrypted with a password, which this reader can't open"); }

// A record with the bodies of the CONTINUE records after it.
struct Record {
  std::uint16_t type = 0;
  std::vector<std::string_view> parts;
};

// Walks the records from a given offset: a 2-byte type, a 2-byte body size, both low byte first,
// then the body. When next returns false, broken tells a stream that ended inside a record from
// one that ended between two.
class RecordStream {
public:
  explicit RecordStream(std::string_view stream, std::size_t at = 0) : stream_(stream), pos_(at) {}
  bool broken() const { return broken_; }
  bool next(Record& record) {
    record.parts.clear();
    std::string_view body;
    if (!header(record.type, body)) return false;
    record.parts.push_back(body);
    std::uint16_t type;
    // Finding the last continuation means reading one header too many. mark remembers the position
    // before it, so that the following record is returned by the next call.
    std::size_t mark = pos_;
    while (header(type, body) && type == CONTINUE) {
      record.parts.push_back(body);
      mark = pos_;
    }
    pos_ = mark;
    return true;
  }

private:
  bool header(std::uint16_t& type, std::string_view& body) {
    if (pos_ + 4 > stream_.size()) {
      // No bytes left is an orderly end; 1 to 3 bytes can't hold a header and mark the stream as
      // broken.
      broken_ = broken_ || pos_ < stream_.size();
      return false;
    }
    auto* p = reinterpret_cast<const unsigned char*>(stream_.data() + pos_);
    type = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    std::size_t size = p[2] | (p[3] << 8);
    // Compared by subtraction from what is left, which can't go below zero after the test above.
    if (stream_.size() - pos_ - 4 < size) return broken_ = true, false;
    body = stream_.substr(pos_ + 4, size);
    pos_ += 4 + size;
    return true;
  }
  std::string_view stream_;
  std::size_t pos_;
  bool broken_ = false;
};

// Reads across a record and its continuations; a character array cut by a boundary goes on after a fresh
// flags byte, as BIFF8 writes it.
class Reader {
public:
  explicit Reader(const std::vector<std::string_view>& parts) : parts_(parts) {}
  // A failure sticks: a read past the end gives 0 and clears ok_, and nothing sets it again.
  // Callers can thus read several fields and check once, but must do so before using the values.
  bool ok() const { return ok_; }
  std::uint8_t u8() {
    if (!settle()) return ok_ = false, 0;
    return static_cast<std::uint8_t>(parts_[part_][pos_++]);
  }
  std::uint16_t u16() {
    // The low half is read in a statement of its own, because C++ doesn't fix the order in which
    // the two operands of | are evaluated. u32 and f64 do likewise.
    std::uint16_t low = u8();
    return static_cast<std::uint16_t>(low | (u8() << 8));
  }
  std::uint32_t u32() {
    std::uint32_t low = u16();
    return low | (std::uint32_t{u16()} << 16);
  }
  double f64() {
    std::uint64_t low = u32();
    std::uint64_t bits = low | (std::uint64_t{u32()} << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  // Crosses part boundaries without expecting a flags byte, which only character arrays repeat.
  // Each round uses up a part or fails, so a huge n ends with the record.
  void skip(std::size_t n) {
    while (n > 0 && ok_) {
      if (!settle()) return void(ok_ = false);
      std::size_t take = std::min(n, parts_[part_].size() - pos_);
      pos_ += take;
      n -= take;
    }
  }
  // Returns a view, so the bytes must lie together in one part; a run split by a boundary is a
  // failure.
  std::string_view bytes(std::size_t n) {  // within the current part only
    if (!settle() || parts_[part_].size() - pos_ < n) return ok_ = false, std::string_view();
    std::string_view out = parts_[part_].substr(pos_, n);
    pos_ += n;
    return out;
  }
  void chars(std::size_t count, bool wide, std::string& out) {
    while (count > 0 && ok_) {
      // This boundary is handled here and not by settle, which would step over it and take the
      // flags byte for a character.
      if (part_ < parts_.size() && pos_ >= parts_[part_].size()) {
        if (++part_ >= parts_.size()) return void(ok_ = false);
        pos_ = 0;
        // The new part may switch width: a string can begin with one byte per character and go on
        // with two. count is in characters, so it stays valid across the switch.
        wide = u8() & 1;
        continue;
      }
      if (part_ >= parts_.size()) return void(ok_ = false);
      std::size_t width = wide ? 2 : 1;
      std::size_t n = std::min(count, (parts_[part_].size() - pos_) / width);
      // Characters are still due but the part has less than one left, as when a single byte
      // remains of a two-byte character. Going on would loop forever.
      if (n == 0) return void(ok_ = false);
      auto* p = reinterpret_cast<const unsigned char*>(parts_[part_].data() + pos_);
      wide ? append_utf16le(out, p, n) : append_latin1(out, p, n);
      pos_ += n * width;
      count -= n;
    }
  }

private:
  // Moves to the next part that has unread bytes, passing over empty ones; false once the record
  // is used up.
  bool settle() {
    while (part_ < parts_.size() && pos_ >= parts_[part_].size()) ++part_, pos_ = 0;
    return part_ < parts_.size();
  }
  const std::vector<std::string_view>& parts_;
  std::size_t part_ = 0, pos_ = 0;
  bool ok_ = true;
};

// BIFF5 text in the workbook's code page.
std::string decode_codepage(std::string_view bytes, std::uint16_t codepage) {
  std::string name;
  switch (codepage) {
    case 367: name = "US-ASCII"; break;
    case 10000:
    case 32768: name = "macintosh"; break;
    case 1200:
    case 32769: name = "windows-1252"; break;
    // Other numbers become a converter name, as 1251 becomes "cp1251", and ICU decides whether it
    // knows it.
    default: name = "cp" + std::to_string(codepage);
  }
  std::string out(bytes.size() * 4 + 4, '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = ucnv_convert("UTF-8", name.c_str(), out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                           static_cast<int32_t>(bytes.size()), &status);
  // An unknown converter ends up here too. The bytes are then read as Latin-1, so the text is kept
  // in some form and the workbook still opens.
  if (U_FAILURE(status)) {
    out.clear();
    append_latin1(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return out;
  }
  // The buffer was sized generously in advance; ucnv_convert returns the length really written.
  out.resize(static_cast<std::size_t>(n));
  return out;
}

struct Globals {
  bool biff8 = true;
  std::uint16_t codepage = 1252;
  // Views into the workbook's text arena, in file order, because cells name a shared string by its
  // index.
  std::vector<std::string_view> shared;
  struct SheetEntry {
    std::string name;
    std::uint32_t offset;
  };
  std::vector<SheetEntry> sheets;
};

// A string of a cell or formula: BIFF8 count, flags and characters; BIFF5 count and code-page bytes.
std::string cell_string(Reader& r, const Globals& g) {
  std::string out;
  std::uint16_t count = r.u16();
  if (g.biff8) {
    std::uint8_t flags = r.u8();
    r.chars(count, flags & 1, out);
  } else {
    out = decode_codepage(r.bytes(count), g.codepage);
  }
  return out;
}

// Each entry is a character count, flags and two optional sizes, then the characters, the
// formatting runs of 4 bytes each and the extension data. The last two are skipped, but must be
// passed exactly or the next string would start at the wrong place.
Status read_shared_strings(const Record& record, Globals& g, Workbook& book) {
  Reader r(record.parts);
  r.u32();  // total uses
  std::uint32_t unique = r.u32();
  // The count comes from the file. Stopping at the first failed read limits the work to what the
  // record holds, even if it claims billions of strings.
  for (std::uint32_t i = 0; i < unique && r.ok(); ++i) {
    std::uint16_t count = r.u16();
    std::uint8_t flags = r.u8();
    std::uint16_t runs = (flags & 8) ? r.u16() : 0;
    std::uint32_t extension = (flags & 4) ? r.u32() : 0;
    std::string text;
    r.chars(count, flags & 1, text);
    r.skip(std::size_t{runs} * 4);
    r.skip(extension);
    if (r.ok()) g.shared.push_back(book.texts.store(text));
  }
  if (!r.ok()) return damaged("the shared string table is cut short");
  return ok_status();
}

Result<Globals> read_globals(std::string_view stream, Workbook& book) {
  Globals g;
  RecordStream records(stream);
  Record record;
  if (!records.next(record) || record.type != BOF || record.parts[0].size() < 4) return damaged("no workbook header");
  // The version is stored low byte first: the bytes 00 06 give 0x0600, BIFF8. The masks undo the
  // sign of char.
  std::uint16_t version = static_cast<std::uint16_t>(record.parts[0][0] & 0xFF) |
                          static_cast<std::uint16_t>((record.parts[0][1] & 0xFF) << 8);
  g.biff8 = version == 0x0600;
  if (!g.biff8 && version != 0x0500) return Error("Cannot detect file format");
  while (records.next(record) && record.type != END_OF_FILE) {
    Reader r(record.parts);
    // Must come before anything else is taken from the stream, since the records after a FILEPASS
    // are encrypted.
    if (record.type == FILEPASS) return encrypted();
    // Applies to the names and texts decoded after it, so a BIFF5 sheet name read earlier would
    // use the default of 1252.
    if (record.type == CODEPAGE) g.codepage = r.u16();
    if (record.type == SST && g.biff8) VELMOR_TRY(read_shared_strings(record, g, book));
    if (record.type != BOUNDSHEET) continue;
    std::uint32_t offset = r.u32();
    r.u8();  // visibility
    std::uint8_t kind = r.u8();
    std::uint8_t count = r.u8();
    std::string name;
    if (g.biff8)
      r.chars(count, r.u8() & 1, name);
    else
      name = decode_codepage(r.bytes(count), g.codepage);
    if (!r.ok()) return damaged("a sheet entry is cut short");
    // Entries of another kind, such as chart sheets, are parsed and checked but not listed.
    if (kind == 0 || kind == 1) g.sheets.push_back({std::move(name), offset});  // worksheets and macro sheets
  }
  if (records.broken()) return damaged("a record runs past the end of the stream");
  return g;
}

class SheetReader {
public:
  SheetReader(const Globals& g, Workbook& book, Sheet& sheet) : g_(g), book_(book), sheet_(sheet) {}

  Status read(std::string_view stream, std::uint32_t offset) {
    // The offset counts from the start of the workbook stream and comes straight from the sheet
    // entry, so it is checked before a RecordStream starts there.
    if (offset >= stream.size()) return damaged("a sheet lies outside the workbook stream");
    RecordStream records(stream, offset);
    Record record;
    int depth = 0;  // charts embedded in a sheet bring their own BOF ... EOF
    while (records.next(record)) {
      if (record.type == BOF)
        ++depth;
      else if (record.type == END_OF_FILE && --depth <= 0)
        return ok_status();
      else if (depth == 1)
        VELMOR_TRY(cell(record));
    }
    return damaged(records.broken() ? "a record runs past the end of the stream" : "a sheet has no end");
  }

private:
  // The format holds 256 columns and 65,536 rows (16,384 in BIFF5): a cell beyond them is a damaged
  // record, and would otherwise make a range of tens of thousands of empty columns.
  Status check_position(std::uint16_t row, std::uint16_t column, std::size_t columns) const {
    // Takes a whole run at once: 3 columns from column 254 would reach 257 and are refused before
    // any is added.
    if (std::size_t{column} + columns > MAX_COLUMNS) return damaged("a cell lies beyond the sheet's 256 columns");
    if (!g_.biff8 && row >= MAX_ROWS_BIFF5) return damaged("a cell lies beyond the sheet's 16,384 rows");
    return ok_status();
  }

  void add(std::uint16_t row, std::uint16_t column, std::string_view text) {
    sheet_.cells.push_back({row, column, text});
  }
  std::string_view keep(std::string text) { return book_.texts.store(text); }

  Status cell(const Record& record) {
    Reader r(record.parts);
    // The result text of an earlier formula, placed at the position that formula() noted. Other
    // records in between leave the note alone, and without one the text is read but dropped.
    if (record.type == STRING) {
      std::string text = cell_string(r, g_);
      if (pending_string_ && r.ok()) add(pending_row_, pending_column_, keep(std::move(text)));
      pending_string_ = false;
      return r.ok() ? ok_status() : damaged("a formula string is cut short");
    }
    if (record.type != NUMBER && record.type != RK && record.type != MULRK && record.type != LABELSST &&
        record.type != LABEL && record.type != RSTRING && record.type != BOOLERR && record.type != FORMULA)
      return ok_status();
    std::uint16_t row = r.u16(), column = r.u16();
    std::size_t columns = 1;
    if (record.type == MULRK) {
      std::size_t total = 0;
      for (auto p : record.parts) total += p.size();
      // The body is row and first column (4 bytes), then 6 bytes per number, then the last column
      // (2 bytes): a body of 24 bytes holds (24 - 6) / 6 = 3 numbers.
      columns = total >= 10 ? (total - 6) / 6 : 0;
    }
    if (r.ok()) VELMOR_TRY(check_position(row, column, columns));
    if (record.type == MULRK) {
      for (std::size_t k = 0; k < columns; ++k) {
        r.u16();  // format
        add(row, static_cast<std::uint16_t>(column + k), keep(rk_text(r.u32())));
      }
      return r.ok() ? ok_status() : damaged("a number record is cut short");
    }
    r.u16();  // format
    switch (record.type) {
      case NUMBER: add(row, column, keep(number_text(r.f64()))); break;
      case RK: add(row, column, keep(rk_text(r.u32()))); break;
      case LABELSST: {
        std::uint32_t index = r.u32();
        // Strings are looked up by position, so an index equal to the table's size is already
        // outside it.
        if (r.ok() && index >= g_.shared.size()) return damaged("a cell names a missing shared string");
        // The view already lies in the workbook's arena, so cells with the same shared string use
        // one copy.
        if (r.ok()) add(row, column, g_.shared[index]);
        break;
      }
      case LABEL:
      case RSTRING: {
        std::string text = cell_string(r, g_);
        if (r.ok()) add(row, column, keep(std::move(text)));
        break;
      }
      case BOOLERR: {
        std::uint8_t value = r.u8(), is_error = r.u8();
        if (r.ok()) add(row, column, is_error ? error_text(value) : boolean_text(value != 0));
        break;
      }
      case FORMULA: formula(r, row, column); break;
    }
    // One check serves all the cases above, including a formula() that gave up early.
    return r.ok() ? ok_status() : damaged("a cell record is cut short");
  }

  // A formula's cached result; a text result follows in a STRING record.
  void formula(Reader& r, std::uint16_t row, std::uint16_t column) {
    std::string_view result = r.bytes(8);
    if (!r.ok()) return;
    auto byte = [&](int i) { return static_cast<std::uint8_t>(result[static_cast<std::size_t>(i)]); };
    // Two 0xFF bytes at the end mark a result that isn't a number; with any other ending, the 8
    // bytes are the number itself.
    if (byte(6) != 0xFF || byte(7) != 0xFF) {
      double v;
      std::memcpy(&v, result.data(), sizeof v);
      add(row, column, keep(number_text(v)));
      return;
    }
    switch (byte(0)) {
      // Only the position is kept; cell() adds the cell when the STRING record arrives. Without
      // one, the formula yields no cell.
      case 0: pending_string_ = true, pending_row_ = row, pending_column_ = column; break;
      case 1: add(row, column, boolean_text(byte(2) != 0)); break;
      case 2: add(row, column, error_text(byte(2))); break;
      // A formula that gives an empty text still makes a cell, with an empty view.
      case 3: add(row, column, std::string_view("", 0)); break;
      default: break;
    }
  }

  const Globals& g_;
  Workbook& book_;
  Sheet& sheet_;
  bool pending_string_ = false;
  std::uint16_t pending_row_ = 0, pending_column_ = 0;
};

}  // namespace

Status read_xls(std::string_view bytes, Workbook& book) {
  auto file = CompoundFile::open(bytes);
  if (!file.ok()) return std::move(file).error();
  std::optional<std::string> stream;
  // "Workbook" is tried first and wins when both exist. A stream that is there but can't be read
  // is an error, not a reason to try the other name.
  for (const char* name : {"Workbook", "Book"}) {
    auto found = file->read_stream(name);
    if (!found.ok()) return std::move(found).error();
    if (*found) {
      stream = std::move(**found);
      break;
    }
  }
  if (!stream) {
    for (const auto& name : file->stream_names())
      if (name == "EncryptedPackage") return encrypted();
    return Error("Cannot detect file format");
  }
  auto globals = read_globals(*stream, book);
  if (!globals.ok()) return std::move(globals).error();
  for (const auto& entry : globals->sheets) {
    Sheet sheet{entry.name, {}};
    SheetReader reader(*globals, book, sheet);
    VELMOR_TRY(reader.read(*stream, entry.offset));
    // Added only after a full read, so a sheet that fails never reaches the book. The list follows
    // the file's order until the sort below.
    book.sheets.push_back(std::move(sheet));
  }
  sort_sheets_by_name(book.sheets);
  return ok_status();
}

}  // namespace velmor::workbook
