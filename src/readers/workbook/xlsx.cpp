/*
 * Reads the XML form of a workbook: read_xlsx streams the workbook part, the shared strings and
 * then the sheets through XmlStream, and adds the sheets that parse to the end to book.sheets.
 * Each kind of part has its own handler, a small state machine whose flags decide which character
 * data is kept. The shared strings must come first, because SheetHandler looks a cell's index up
 * in the finished list. An error in the workbook part or the shared strings ends the read, while
 * one in a sheet drops that sheet unless the budget is spent.
 */
#include <charconv>

#include "readers/workbook/cell_text.hpp"
#include "readers/workbook/formats.hpp"
#include "readers/workbook/package.hpp"
#include "readers/workbook/xml_stream.hpp"

namespace velmor::workbook {

namespace {

struct SheetEntry {
  std::string name;
  std::string relationship;
};

class WorkbookHandler : public XmlHandler {
public:
  std::vector<SheetEntry> sheets;
  Status start(XmlName name, const XmlAttributes& a) override {
    // The relationship id is found by a fragment of its namespace URI, which fits both the
    // transitional and the strict form of the format.
    if (name.is("sheet"))
      sheets.push_back(
          {std::string(a.get("name", "-").value_or("")), std::string(a.get("id", "relationships").value_or(""))});
    return ok_status();
  }
  Status end(XmlName) override { return ok_status(); }
  Status text(std::string_view) override { return ok_status(); }
};

// Shared strings: the text runs of each item, phonetic runs left out.
class SharedStringsHandler : public XmlHandler {
public:
  SharedStringsHandler(Workbook& book, std::vector<std::string_view>& out) : book_(book), out_(out) {}
  Status start(XmlName name, const XmlAttributes&) override {
    // The text of an item may be split over several runs: "Ab" and "cd" end up as the one string
    // "Abcd", because text_ is cleared only when the next item starts.
    if (name.is("si"))
      text_.clear(), in_item_ = true;
    else if (name.is("rPh"))
      ++phonetic_;
    else if (name.is("t"))
      in_text_ = in_item_ && phonetic_ == 0;
    return ok_status();
  }
  Status end(XmlName name) override {
    if (name.is("si")) {
      // Even an empty item is stored, so that positions keep matching the indexes in the cells.
      // Escapes are decoded only now, since one could be split between two text calls.
      out_.push_back(book_.texts.store(decode_ooxml_escapes(text_)));
      in_item_ = false;
    } else if (name.is("rPh")) {
      --phonetic_;
    } else if (name.is("t")) {
      in_text_ = false;
    }
    return ok_status();
  }
  Status text(std::string_view chars) override {
    // Appended, as expat may deliver one stretch of characters in several calls.
    if (in_text_) text_ += chars;
    return ok_status();
  }

private:
  Workbook& book_;
  std::vector<std::string_view>& out_;
  std::string text_;
  bool in_item_ = false, in_text_ = false;
  int phonetic_ = 0;
};

class SheetHandler : public XmlHandler {
public:
  SheetHandler(Workbook& book, const std::vector<std::string_view>& shared, Sheet& sheet)
      : book_(book), shared_(shared), sheet_(sheet) {}

  Status start(XmlName name, const XmlAttributes& a) override {
    if (name.is("row")) return start_row(a);
    if (name.is("c")) return start_cell(a);
    if (!in_cell_) return ok_status();
    // A formula's source element sets no flag, so its characters are dropped and only the stored
    // result in v is kept.
    if (name.is("v"))
      in_value_ = true, has_value_ = true;
    else if (name.is("is"))
      in_inline_ = true, has_value_ = true;
    else if (name.is("rPh"))
      ++phonetic_;
    else if (name.is("t") && in_inline_ && phonetic_ == 0)
      in_value_ = true;
    return ok_status();
  }
  Status end(XmlName name) override {
    if (name.is("c")) return end_cell();
    if (name.is("v") || name.is("t"))
      in_value_ = false;
    else if (name.is("is"))
      in_inline_ = false;
    else if (name.is("rPh"))
      --phonetic_;
    return ok_status();
  }
  Status text(std::string_view chars) override {
    if (in_value_) value_ += chars;
    return ok_status();
  }

private:
  Status start_row(const XmlAttributes& a) {
    if (auto r = a.get("r", "-")) {
      std::uint32_t n = 0;
      auto [end, ec] = std::from_chars(r->data(), r->data() + r->size(), n);
      // from_chars stops at the first character that is no digit, so without the end test "12x"
      // would pass as 12. The file counts rows from 1: "1048576" is the last one allowed and gives
      // row_ 1048575.
      if (ec != std::errc() || end != r->data() + r->size() || n == 0 || n > MAX_ROWS)
        return Error::format("bad row number {}", *r);
      row_ = n - 1;
    } else {
      // A row without a number follows the one before: after number 5 (row_ 4) it gets row_ 5, and
      // at the start of the sheet row_ 0.
      row_ = started_ ? row_ + 1 : 0;
    }
    started_ = true;
    next_column_ = 0;
    return ok_status();
  }

  Status start_cell(const XmlAttributes& a) {
    // These defaults serve a cell without a reference. A reference replaces the column, and the
    // row only if it names one; row_ itself stays as it is, since the next unnumbered row counts
    // from it.
    column_ = next_column_;
    cell_row_ = started_ ? row_ : 0;
    if (auto r = a.get("r", "-")) {
      auto ref = parse_cell_reference(*r);
      if (!ref) return Error::format("bad cell reference {}", *r);
      column_ = ref->column;
      if (ref->row) cell_row_ = *ref->row;
    }
    // Copied into a string, because the attribute memory belongs to expat and the type is needed
    // again in end_cell, after this call has returned.
    type_ = a.get("t", "-").value_or("n");
    in_cell_ = true;
    has_value_ = false;
    value_.clear();
    return ok_status();
  }

  Status end_cell() {
    in_cell_ = in_value_ = in_inline_ = false;
    // Moved on before the returns below, so that a cell without a value still takes up its column.
    next_column_ = column_ + 1;
    // An empty v or is element does count as a value: a "str" cell then gets an empty text,
    // whereas a number cell is dropped further down.
    if (!has_value_) return ok_status();
    std::string_view text;
    if (type_ == "s") {
      std::size_t index = 0;
      auto [end, ec] = std::from_chars(value_.data(), value_.data() + value_.size(), index);
      // An empty value is an error here too, as from_chars finds no digits in it.
      if (ec != std::errc() || end != value_.data() + value_.size() || index >= shared_.size())
        return Error::format("bad shared string index {}", value_);
      text = shared_[index];
    } else if (type_ == "inlineStr" || type_ == "str") {
      text = book_.texts.store(decode_ooxml_escapes(value_));
    } else if (type_ == "b") {
      text = boolean_text(value_ == "1" || value_ == "true");
    } else if (type_ == "e") {
      text = error_text(value_);
    } else if (type_ == "d") {
      text = book_.texts.store(value_);
    } else {
      if (value_.empty()) return ok_status();
      text = book_.texts.store(number_text(value_));
    }
    sheet_.cells.push_back({cell_row_, column_, text});
    return ok_status();
  }

  static constexpr std::uint32_t MAX_ROWS = 1u << 20;
  Workbook& book_;
  const std::vector<std::string_view>& shared_;
  Sheet& sheet_;
  std::uint32_t row_ = 0, cell_row_ = 0, column_ = 0, next_column_ = 0;
  bool started_ = false, in_cell_ = false, in_value_ = false, in_inline_ = false, has_value_ = false;
  int phonetic_ = 0;
  std::string type_;
  std::string value_;
};

Status stream_part(const ZipArchive& zip, const std::string& part, XmlHandler& handler, ExpansionBudget& budget) {
  XmlStream xml(part, handler);
  // A parser error goes back through the lambda and ends the unpacking early. A document that
  // breaks off in the middle is noticed only by finish.
  VELMOR_TRY(zip.stream(part, budget, [&](std::string_view chunk) { return xml.feed(chunk); }));
  return xml.finish();
}

}  // namespace

Status read_xlsx(const ZipArchive& zip, const std::string& workbook_part, Workbook& book, ExpansionBudget& budget) {
  auto rels = read_relationships(zip, workbook_part, budget);
  if (!rels.ok()) return std::move(rels).error();
  WorkbookHandler workbook;
  VELMOR_TRY(stream_part(zip, workbook_part, workbook, budget));
  std::vector<std::string_view> shared;
  for (const auto& r : *rels) {
    if (!relationship_is(r, "sharedStrings") || !zip.has(r.target)) continue;
    SharedStringsHandler handler(book, shared);
    VELMOR_TRY(stream_part(zip, r.target, handler, budget));
  }
  for (const auto& entry : workbook.sheets) {
    const Relationship* target = nullptr;
    for (const auto& r : *rels)
      if (r.id == entry.relationship) target = &r;
    // Chart sheets hold no cells; a sheet whose part is missing or broken is left out.
    if (!target || relationship_is(*target, "chartsheet") || !zip.has(target->target)) continue;
    Sheet sheet{entry.name, {}};
    // A new handler for each sheet starts with fresh positions and flags. It writes into sheet by
    // reference, so sheet may be moved away only after the parse.
    SheetHandler handler(book, shared, sheet);
    auto read = stream_part(zip, target->target, handler, budget);
    if (read.ok())
      book.sheets.push_back(std::move(sheet));
    else if (budget.exhausted())
      return read;
  }
  return ok_status();
}

}  // namespace velmor::workbook
