#pragma once
// The text of one cell of a column chunk, shared by the text writers: the column's kind is decided once per
// column, then each cell is read with the typed accessor of that kind.

#include <string>

#include "engine/frame.hpp"

namespace velmor::writers {

enum class CellKind {
  Text,      // String, Categorical, Unknown
  Category,  // Enum: the category's text
  Boolean,
  Signed,
  Unsigned,
  Wide,  // Int128, UInt128
  Float32,
  Float64,
  Decimal,
  Date,
  Datetime,
  Time,
  Duration,
  Binary,
  Nested,  // List, Array, Struct
  Null,    // the Null type: every cell is missing
};

CellKind cell_kind(const engine::DataType& type);

enum class FloatForm {
  Shortest,  // reads back to the same value (delimited text, JSON)
  Display,   // the display form (Markdown)
};

// Appends the text of the valid cell `i` (engine/value_text.hpp forms; nested values as their display text).
void append_cell_text(std::string& out, const engine::ColumnChunk& column, std::size_t i, CellKind kind,
                      FloatForm floats);

// The column names for formats that need a non-empty name: an empty one becomes "column_<n>", n from 1.
std::string nonempty_column_name(const std::string& name, std::size_t index);

}  // namespace velmor::writers
