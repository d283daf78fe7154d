#pragma once
// The navigation keys of a table view: rows, pages and half pages, horizontal scrolling by cells and by columns.
// They change only the view's selection, first row and horizontal offset; the next draw settles them (keeps the
// selection in view, caps the offsets).

#include "tui/kit/input.hpp"
#include "tui/misc/table_view.hpp"

namespace velmor {

// True when the key is a navigation key (modifiers compared exactly), whether or not anything moved.
bool navigate(TableView& view, const kit::KeyEvent& key);

void row_up(TableView& view);
void row_down(TableView& view);
void page_up(TableView& view);
void page_down(TableView& view);
// Ctrl+u and Ctrl+d: half the rows shown at the last draw.
void half_page_up(TableView& view);
void half_page_down(TableView& view);

// Scroll to Fit only when the columns fit the width of the last draw (n columns, spacing between them); Fit back
// to Scroll at offset 0.
void toggle_layout(TableView& view);

}  // namespace velmor
