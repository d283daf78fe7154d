/*
 * Turns the content.xml of an OpenDocument spreadsheet into sheets of display text. read_ods
 * streams the part through an XML parser into ContentHandler, which keeps one open sheet, one open
 * row and one open cell. A cell's text is settled when the cell ends and joins the row; the row is
 * copied to the sheet when the row ends. Cells carry no coordinates here, so positions come from
 * running counters that repeat counts advance. Repeats are charged to the expansion budget before
 * they are written out, and empty ones only move the counters.
 */
#include <charconv>

#include "readers/workbook/cell_text.hpp"
#include "readers/workbook/formats.hpp"
#include "readers/workbook/xml_stream.hpp"

namespace velmor::workbook {

namespace {

constexpr std::string_view OFFICE = ":office:";
constexpr std::string_view TABLE = ":table:";
constexpr std::string_view TEXT = ":text:";
constexpr std::string_view CALCEXT = ":calcext:";
// Row and column counters stop at this value, so a stored index is at most 2^31 - 1 and fits the
// 32-bit fields of Cell.
constexpr std::uint64_t MAX_INDEX = std::uint64_t{1} << 31;

// Looks for the namespace part anywhere in the URI, so the version at the end of an OpenDocument
// namespace plays no role.
bool in_ns(XmlName name, std::string_view ns_part, std::string_view local) {
  return name.local == local && name.ns.find(ns_part) != std::string_view::npos;
}

// An absent attribute means 1. Zero, trailing characters ("3x") and numbers too large for 64 bits
// are errors, while a valid but huge count is cut to MAX_INDEX, which keeps later sums with a
// counter far from overflow.
Result<std::uint64_t> repeat_count(const XmlAttributes& a, std::string_view attribute) {
  auto text = a.get(attribute, TABLE);
  if (!text) return std::uint64_t{1};
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
  if (ec != std::errc() || end != text->data() + text->size() || n == 0)
    return Error::format("bad repeat count {}", *text);
  return std::min(n, MAX_INDEX);
}

// The cell's value as the spreadsheet's own attributes hold it.
struct CellValue {
  std::string value_type, error_type;
  std::optional<std::string> value, date, time, boolean, string;
  // Assigns every field, so nothing of the previous cell survives. The values are copied because
  // cell_text needs them only when the cell ends, after the start call that supplied the
  // attributes.
  void read(const XmlAttributes& a) {
    auto take = [&](std::string_view local) -> std::optional<std::string> {
      if (auto v = a.get(local, OFFICE)) return std::string(*v);
      return std::nullopt;
    };
    value_type = take("value-type").value_or("");
    error_type = std::string(a.get("value-type", CALCEXT).value_or(""));
    value = take("value"), date = take("date-value"), time = take("time-value");
    boolean = take("boolean-value"), string = take("string-value");
  }
};

class ContentHandler : public XmlHandler {
public:
  ContentHandler(Workbook& book, ExpansionBudget& budget) : book_(book), budget_(budget) {}
  bool saw_spreadsheet = false;

  Status start(XmlName name, const XmlAttributes& a) override {
    if (in_ns(name, OFFICE, "spreadsheet")) saw_spreadsheet = true;
    if (in_ns(name, TABLE, "table")) return start_table(a);
    // Outside a sheet, or inside a table nested in a cell, elements are ignored. end has the same
    // test in the same place, which keeps the depth counters balanced.
    if (!sheet_ || nested_ > 0) return ok_status();
    if (in_ns(name, TABLE, "table-row")) return start_row(a);
    if (in_ns(name, TABLE, "table-cell") || in_ns(name, TABLE, "covered-table-cell")) return start_cell(a);
    if (!in_cell_) return ok_status();
    // Counts the open elements below the cell. Only a paragraph at depth 1 is the cell's own; one
    // inside an annotation sits deeper and is left out.
    ++cell_depth_;
    Status status = ok_status();
    if (paragraph_depth_ > 0) {
      ++paragraph_depth_;
      if (hidden_ == 0) status = inline_element(name, a);
    } else if (in_ns(name, TEXT, "p") && cell_depth_ == 1 && hidden_ == 0) {
      // A line break goes between paragraphs, not after them: "a" and "b" give "a\nb".
      if (paragraphs_++ > 0) text_ += '\n';
      paragraph_depth_ = 1;
    }
    // Raised after the paragraph handling above and lowered in end, so that text and inline
    // elements within a comment add nothing to the cell.
    if (in_ns(name, OFFICE, "annotation")) ++hidden_;
    return status;
  }

  Status end(XmlName name) override {
    if (in_ns(name, TABLE, "table")) return end_table();
    if (!sheet_ || nested_ > 0) return ok_status();
    if (in_ns(name, TABLE, "table-row")) return end_row();
    if (in_ns(name, TABLE, "table-cell") || in_ns(name, TABLE, "covered-table-cell")) return end_cell();
    if (!in_cell_) return ok_status();
    // Mirrors start: a span in a paragraph takes the depth from 1 to 2, its end brings it back to
    // 1, and the end of the paragraph itself to 0.
    if (paragraph_depth_ > 0) --paragraph_depth_;
    if (in_ns(name, OFFICE, "annotation")) --hidden_;
    --cell_depth_;
    return ok_status();
  }

  Status text(std::string_view chars) override {
    if (in_cell_ && paragraph_depth_ > 0 && hidden_ == 0) text_ += chars;
    return ok_status();
  }

private:
  Status start_table(const XmlAttributes& a) {
    if (sheet_) {
      // A table inside a cell is only counted, so its end tag isn't taken for the end of the
      // sheet.
      ++nested_;
      return ok_status();
    }
    sheet_ = Sheet{std::string(a.get("name", TABLE).value_or("")), {}};
    row_ = 0;
    return ok_status();
  }
  Status end_table() {
    if (nested_ > 0) {
      --nested_;
      return ok_status();
    }
    if (sheet_) book_.sheets.push_back(std::move(*sheet_));
    sheet_.reset();
    return ok_status();
  }

  Status start_row(const XmlAttributes& a) {
    auto repeat = repeat_count(a, "number-rows-repeated");
    if (!repeat.ok()) return std::move(repeat).error();
    row_repeat_ = *repeat;
    row_cells_.clear();
    column_ = 0;
    return ok_status();
  }
  Status end_row() {
    if (!row_cells_.empty()) {
      // Checked only for rows with cells. Files may end in a huge run of empty rows, which must
      // merely move the counter.
      if (row_ + row_repeat_ > MAX_INDEX) return Error("the sheet has more rows than it can hold");
      // Charged before the copies are made: 1,000 repeats of a row with 3 cells cost 3,000 Cell
      // structures, whatever the size of the XML that asked for them.
      VELMOR_TRY(budget_.charge(row_repeat_ * row_cells_.size() * sizeof(Cell)));
      for (std::uint64_t r = 0; r < row_repeat_; ++r)
        for (const auto& [column, text] : row_cells_)
          sheet_->cells.push_back({static_cast<std::uint32_t>(row_ + r), column, text});
    }
    // With row_ at 4 and a repeat of 3, the cells land in rows 4, 5 and 6 and the next row is 7.
    // At the cap, a later row with cells fails the check above.
    row_ = std::min(row_ + row_repeat_, MAX_INDEX);
    return ok_status();
  }

  Status start_cell(const XmlAttributes& a) {
    auto repeat = repeat_count(a, "number-columns-repeated");
    if (!repeat.ok()) return std::move(repeat).error();
    column_repeat_ = *repeat;
    value_.read(a);
    in_cell_ = true;
    // The counters start afresh with each cell, as does text_, because the handler reuses them for
    // the whole document.
    cell_depth_ = paragraph_depth_ = hidden_ = 0;
    paragraphs_ = 0;
    text_.clear();
    return ok_status();
  }
  Status end_cell() {
    in_cell_ = false;
    // No value means the cell is empty: it adds nothing to the row but still advances column_
    // below. An empty string is a value and makes a cell.
    auto text = cell_text();
    if (text) {
      if (column_ + column_repeat_ > MAX_INDEX) return Error("the sheet has more columns than it can hold");
      VELMOR_TRY(budget_.charge(column_repeat_ * sizeof(Cell)));
      // Stored once; the repeated cells, and later the repeated rows, share this one view.
      std::string_view stored = book_.texts.store(*text);
      for (std::uint64_t k = 0; k < column_repeat_; ++k)
        row_cells_.emplace_back(static_cast<std::uint32_t>(column_ + k), stored);
    }
    column_ = std::min(column_ + column_repeat_, MAX_INDEX);
    return ok_status();
  }

  // The attributes win over the shown paragraphs, which serve only where the matching attribute is
  // absent. An error is tested first, as it overrides the declared type. A cell without a known
  // type counts only if it had a paragraph, even an empty one.
  std::optional<std::string> cell_text() const {
    const auto& v = value_;
    if (v.error_type == "error") return std::string(error_text(text_));
    if (v.value_type == "float" || v.value_type == "percentage" || v.value_type == "currency")
      return v.value ? number_text(*v.value) : text_;
    if (v.value_type == "date") return v.date.value_or(text_);
    if (v.value_type == "time") return v.time.value_or(text_);
    if (v.value_type == "boolean") return std::string(boolean_text(v.boolean.value_or("") == "true"));
    if (v.value_type == "string") return v.string.value_or(text_);
    if (paragraphs_ > 0) return text_;
    return std::nullopt;
  }

  // Spaces, tabs and line breaks written as elements inside a paragraph.
  Status inline_element(XmlName name, const XmlAttributes& a) {
    if (in_ns(name, TEXT, "s")) {
      std::size_t count = 1;
      // from_chars leaves count at 1 when the attribute is no number, so a bad count gives one
      // space rather than an error, unlike repeat_count.
      if (auto c = a.get("c", TEXT)) std::from_chars(c->data(), c->data() + c->size(), count);
      // One element yields at most 65,536 spaces, and these too are charged before they are
      // appended.
      count = std::min<std::size_t>(count, 1 << 16);
      VELMOR_TRY(budget_.charge(count));
      text_.append(count, ' ');
    } else if (in_ns(name, TEXT, "tab")) {
      text_ += '\t';
    } else if (in_ns(name, TEXT, "line-break")) {
      text_ += '\n';
    }
    return ok_status();
  }

  Workbook& book_;
  ExpansionBudget& budget_;
  std::optional<Sheet> sheet_;
  int nested_ = 0;
  std::uint64_t row_ = 0, row_repeat_ = 1, column_ = 0, column_repeat_ = 1;
  std::vector<std::pair<std::uint32_t, std::string_view>> row_cells_;
  bool in_cell_ = false;
  int cell_depth_ = 0, paragraph_depth_ = 0, hidden_ = 0, paragraphs_ = 0;
  CellValue value_;
  std::string text_;
};

}  // namespace

Status read_ods(const ZipArchive& zip, Workbook& book, ExpansionBudget& budget) {
  if (zip.has("mimetype")) {
    auto mimetype = zip.read("mimetype", budget);
    if (!mimetype.ok()) return std::move(mimetype).error();
    // Only the beginning is compared, so longer types such as the one for spreadsheet templates
    // pass as well.
    if (!mimetype->starts_with("application/vnd.oasis.opendocument.spreadsheet"))
      return Error("Cannot detect file format");
  }
  ContentHandler handler(book, budget);
  XmlStream xml("content.xml", handler);
  VELMOR_TRY(zip.stream("content.xml", budget, [&](std::string_view chunk) { return xml.feed(chunk); }));
  VELMOR_TRY(xml.finish());
  // Known only once the whole part is parsed. Other OpenDocument files also have a content.xml,
  // and without a mimetype entry this is what tells them apart.
  if (!handler.saw_spreadsheet) return Error("Cannot detect file format");
  sort_sheets_by_name(book.sheets);
  return ok_status();
}

}  // namespace velmor::workbook
