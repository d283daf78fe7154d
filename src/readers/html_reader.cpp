/*
 * Turns the table elements of an HTML text into named frames. read loads the text as UTF-8,
 * parse_html_tables parses it and calls html_table for each table, which collects its header and
 * rows through cell_texts. One CellBudget, made from the size of the text, is charged by all
 * tables together, so text repeated by nested tables counts each time. The first error ends the
 * whole read.
 */
#include "readers/html_reader.hpp"

#include <algorithm>

#include "readers/input_bytes.hpp"
#include "readers/text_frame.hpp"
#include "util/unicode.hpp"

namespace velmor::readers {

namespace {

html::Selector fixed_selector(const char* text) {
  auto made = html::Selector::parse(text);
  assert(made.ok() && "a fixed selector of the HTML reader did not parse");
  return std::move(*made);
}

}  // namespace

TableSelectors::TableSelectors()
    : table(fixed_selector("table")),
      header(fixed_selector("thead th")),
      row(fixed_selector("tr")),
      cell(fixed_selector("th, td")),
      head_row(fixed_selector("thead tr")) {}

Result<std::vector<std::string>> cell_texts(html::Document& document, html::Node element,
                                            const html::Selector& selector, CellBudget& budget) {
  std::vector<std::string> texts;
  for (html::Node cell : document.select(element, selector)) {
    // Charged by the untrimmed length, which the index knows without building the string, so a
    // refused text costs no memory.
    VELMOR_TRY(budget.charge(document.text_length_below(cell)));
    std::string text = document.text_below(cell);
    texts.emplace_back(unicode::trim_white_space(text));
  }
  return texts;
}

Result<RowTable> html_table(html::Document& document, html::Node table, const TableSelectors& selectors,
                            CellBudget& budget) {
  auto headers = cell_texts(document, table, selectors.header, budget);
  if (!headers.ok()) return std::move(headers).error();
  // Only th cells below a thead make a header; a thead holding just td cells leaves this false,
  // and its rows stay data.
  bool has_header = !headers->empty();
  RowTable out;
  std::size_t widest = 0;
  for (html::Node tr : document.select(table, selectors.row)) {
    if (has_header && document.matches(tr, selectors.head_row)) continue;
    auto cells = cell_texts(document, tr, selectors.cell, budget);
    if (!cells.ok()) return std::move(cells).error();
    // Needed only without a header: rows of 2 and 3 cells give column_1 to column_3.
    widest = std::max(widest, cells->size());
    out.rows.push_back(std::move(*cells));
  }
  if (has_header) {
    out.names = unique_header_names(*headers);
  } else {
    for (std::size_t k = 1; k <= widest; ++k) out.names.push_back("column_" + std::to_string(k));
  }
  return out;
}

Result<std::vector<RowTable>> parse_html_tables(std::string_view text) {
  auto document = html::Document::parse(text);
  if (!document.ok()) return std::move(document).error();
  CellBudget budget(text.size());
  // Parsed once and shared, so that the document's stored matches serve every table.
  TableSelectors selectors;
  std::vector<RowTable> tables;
  for (html::Node table : document->select(document->root(), selectors.table)) {
    auto parsed = html_table(*document, table, selectors, budget);
    if (!parsed.ok()) return std::move(parsed).error();
    tables.push_back(std::move(*parsed));
  }
  return tables;
}

Result<NamedFrames> HtmlToDataFrame::read(ReaderInput input) const {
  auto text = InputBytes::read_text(input);
  if (!text.ok()) return std::move(text).error();
  auto tables = parse_html_tables(text->bytes());
  if (!tables.ok()) return std::move(tables).error();
  return numbered_frames("html_table_", *tables, [](RowTable& t) { return rows_to_frame(std::move(t.names), t.rows); });
}

}  // namespace velmor::readers
