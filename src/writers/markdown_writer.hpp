#pragma once
// A Markdown pipe table: a header line of the column names, a delimiter line ("|---|" per column) and one line
// per row, "| " before and " |" after each cell, lines ended by a line feed. Names and cells are escaped in this
// order: a backslash doubled, "|" as "\|", carriage returns dropped, a line feed as "<br>". A null reads "null";
// floats take the display form (engine/value_text.hpp: 3.0, 1e6, 0.1), other values their display text.

#include "engine/frame.hpp"
#include "util/error.hpp"
#include "writers/export_target.hpp"

namespace velmor::writers {

Status write_markdown(ExportTarget target, const engine::Frame& frame);

}  // namespace velmor::writers
