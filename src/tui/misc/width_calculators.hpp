#pragma once
// Natural column widths (from the name and every value, measured once per view) and the views built on them.
// All the columns of a frame are measured in one parallel scan where the engine holds them (no value is copied
// out) while the calling thread waits, each chunk of rows with a formatter of its own.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/frame.hpp"
#include "tui/kit/unicode.hpp"
#include "tui/misc/any_value_formatter.hpp"
#include "tui/misc/table_view.hpp"

namespace velmor {

// Terminal cells a text takes (wide characters 2, zero-width 0, everything else 1, control characters included):
// what every layout of text measures with.
using kit::display_width;

// Display width of the value's grid text, capped at 65535; computed without formatting where the width follows
// from the value.
std::uint16_t value_display_width(CellFormatter& formatter, const engine::Value& value);

// A width that the grid text of a float never exceeds, found without formatting it; 65535 where no cheap bound
// is known. The search for a tighter bound stops at one of at most `enough`. Measuring skips the values whose
// bound cannot widen a column.
std::uint16_t float_width_bound(CellFormatter& formatter, double v, bool single, std::uint16_t enough = 0);

// Width of column `column`: the widest of its name and its values (a fixed width for Boolean, Date, Datetime, Time
// and Null columns, whose values are not read), capped at 65535.
std::uint16_t column_width(const engine::Frame& frame, std::size_t column, Precision precision);
std::vector<std::uint16_t> column_widths(const engine::Frame& frame, Precision precision);

// 0, then the start of every next column, the last entry being the total width.
std::vector<std::size_t> column_starts(std::span<const std::uint16_t> widths, std::uint16_t spacing);

// Digits of the row count (1 for no rows): the width of the row-number gutter.
std::uint16_t gutter_digits(std::size_t rows);

// A bare view: Fit layout, spacing 1, nothing selected, header and stripes off.
TableView new_table_view(engine::Frame frame);
// The base view of a new tab: spacing 2, row 0 selected, Scroll layout at offset 0, header and stripes on.
TableView new_tab_view(engine::Frame frame);
// The view a step pushes over `current`: its selection, layout, spacing and last draw's sizes, the first row back at
// the top, widths measured for the new frame.
TableView derive_table_view(const TableView& current, engine::Frame frame);
// Measures the widths again when the precision setting is not the one they were measured with. True when it did.
bool refresh_widths(TableView& view);

}  // namespace velmor
