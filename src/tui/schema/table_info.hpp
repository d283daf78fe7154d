#pragma once
// The display of one table's statistics: where it came from, its shape, memory and null count in a box, and below
// it one row per column (name, type, estimated size, null count, minimum, maximum) that scrolls when the columns do
// not fit. The schema view and the info panel both draw it from a copy of the table's information.

#include <cstddef>
#include <cstdint>
#include <string>

#include "misc/sql/catalogue.hpp"
#include "tui/kit/rect.hpp"
#include "tui/kit/terminal.hpp"

namespace velmor {

struct TableInfoView {
  sql::TableInfo info;
  std::size_t scroll = 0;  // the first column row shown; the drawing keeps the last page full
};

// Draws `view` over `area` and stores the scroll offset clamped to what the area shows.
void render_table_info(TableInfoView& view, kit::Rect area, kit::Frame& frame);

// "1023 B", "1.50 KB", "3.00 GB": bytes below 1024, else the largest unit up to PB that leaves at least 1, with two
// decimals.
std::string format_size(std::uint64_t bytes);

// Whether two table informations hold the same statistics (a NaN minimum or maximum equals a NaN).
bool same_table_info(const sql::TableInfo& a, const sql::TableInfo& b);

}  // namespace velmor
