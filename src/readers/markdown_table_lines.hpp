#pragma once
// The table rules that the Markdown parser does not follow by itself, applied to a document's lines before it
// is parsed. A table row is cut into cells at every pipe not escaped by a backslash before any inline markup
// is read, so a bare pipe inside backticks still ends its cell and the backticks stay literal there.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmor::readers {

// The number of cells of a table row line as the table rules split it: at unescaped pipes (an odd run of
// backslashes escapes), a leading and a trailing pipe left out.
std::size_t row_cell_count(std::string_view line);

// The document with every delimiter row widened to the parser's three-dash minimum ("|-|:-:|" becomes
// "|---|:---:|"), and, in lines where a code span would run across an unescaped pipe, the backticks that open
// no code span within their own cell escaped, so that the parser splits such lines as the table rules do.
// Nothing when no line changes. Only lines of cell text and delimiter rows are touched: a line that could
// open or close a code block never holds a code span across a pipe.
std::optional<std::string> prepare_table_lines(std::string_view text);

// The text of a code span inside a table cell: an escaped pipe is a pipe there too.
std::string unescape_cell_pipes(std::string_view code);

}  // namespace velmor::readers
