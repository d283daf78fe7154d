#pragma once
// Pipe tables of a Markdown document (CommonMark with the GitHub table extension and nothing else), one per
// table in document order; everything outside tables is ignored.

#include <cstddef>
#include <string_view>
#include <vector>

#include "readers/text_table.hpp"
#include "util/error.hpp"

namespace velmor::readers {

// Header texts and body rows of one table, each cell trimmed of white space.
struct MarkdownTable {
  std::vector<std::string> headers;
  TextRows rows;
};

// The cells are charged to a CellBudget of the document's size that allows at least `least_budget` bytes.
Result<std::vector<MarkdownTable>> collect_markdown_tables(std::string_view text,
                                                           std::size_t least_budget = CellBudget::least);

// A character reference ("&amp;", "&#123;", "&#x1F600;") as text; an unknown name stays as written.
std::string decode_entity(std::string_view reference);

}  // namespace velmor::readers
