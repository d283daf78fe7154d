#pragma once
// Tables of an HTML document: one per table element in document order (nested ones included, after the table
// that holds them). Header from the th cells of a thead; every other row is data; every cell is its text.

#include <string_view>
#include <vector>

#include "readers/html_dom.hpp"
#include "readers/text_table.hpp"
#include "util/error.hpp"

namespace velmor::readers {

// "table", "thead th", "tr", "th, td" and "thead tr" (rows a header leaves out).
struct TableSelectors {
  TableSelectors();
  html::Selector table, header, row, cell, head_row;
};

// The texts of the elements below `element` that match, each trimmed of white space; every text is charged
// to the budget before it is built.
Result<std::vector<std::string>> cell_texts(html::Document& document, html::Node element,
                                            const html::Selector& selector, CellBudget& budget);

// The names and rows of one table element.
Result<RowTable> html_table(html::Document& document, html::Node table, const TableSelectors& selectors,
                            CellBudget& budget);

Result<std::vector<RowTable>> parse_html_tables(std::string_view text);

}  // namespace velmor::readers
