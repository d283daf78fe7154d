/*
 * Writes a frame as JSON, in two ways. The export formats row batches from column chunks with keys
 * prepared once, and sends them to the target, adding brackets for the array layout. The other
 * function reads a window of rows as whole values and returns one array as a string. Both use the
 * same recursive value writer for nested data, and the same float rule keeps numbers valid.
 */
#include "writers/json_writer.hpp"

#include <cmath>

#include "engine/row_batches.hpp"
#include "engine/value_text.hpp"
#include "util/json_text.hpp"
#include "writers/cell_text.hpp"

namespace velmor::writers {

namespace {

using engine::TypeId;
using engine::Value;

void append_json_value(std::string& out, const Value& value);

void append_float_or_null(std::string& out, double v, bool single) {
  // JSON has no spelling for NaN or the infinities, so they are caught before the number is
  // formatted.
  if (!std::isfinite(v)) {
    out += "null";
  } else if (single) {
    // The value arrives widened to double; narrowing it back keeps the digits short, such as 0.1
    // rather than 0.10000000149011612.
    engine::append_float(out, static_cast<float>(v));
  } else {
    engine::append_float(out, v);
  }
}

// Nested values come as whole Values; their elements take the same forms as top-level cells.
void append_json_value(std::string& out, const Value& value) {
  if (value.is_null()) {
    out += "null";
    return;
  }
  const auto& type = value.dtype();
  switch (type.id()) {
    case TypeId::List:
    case TypeId::Array: {
      out.push_back('[');
      bool first = true;
      for (const auto& child : value.children()) {
        if (!first) out.push_back(',');
        first = false;
        // Recursion handles lists of structs and deeper nesting; a null child is dealt with at the
        // top of the call.
        append_json_value(out, child);
      }
      out.push_back(']');
      return;
    }
    case TypeId::Struct: {
      out.push_back('{');
      const auto& children = value.children();
      // Both limits are checked because names come from the type and values from the cell, and the
      // two lengths need not agree for the indexing to hold.
      for (std::size_t i = 0; i < children.size() && i < type.fields().size(); ++i) {
        if (i) out.push_back(',');
        append_json_string(out, type.fields()[i].name);
        out.push_back(':');
        append_json_value(out, children[i]);
      }
      out.push_back('}');
      return;
    }
    case TypeId::Float16:
    case TypeId::Float32:
    // The 16-bit and 32-bit floats both take the single-precision form.
    case TypeId::Float64: append_float_or_null(out, value.as_double(), type.id() != TypeId::Float64); return;
    case TypeId::Boolean:
    case TypeId::Int8:
    case TypeId::Int16:
    case TypeId::Int32:
    case TypeId::Int64:
    case TypeId::UInt8:
    case TypeId::UInt16:
    case TypeId::UInt32:
    case TypeId::UInt64:
    case TypeId::Int128:
    case TypeId::UInt128:
    case TypeId::Decimal: engine::append_value_text(out, value); return;
    case TypeId::Null: out += "null"; return;
    // Types without a JSON form of their own, such as dates and binary, become quoted and escaped
    // text.
    default: append_json_string(out, engine::value_text(value)); return;
  }
}

class JsonFormat {
public:
  JsonFormat(JsonLayout layout, const engine::Frame& frame) : layout_(layout) {
    for (std::size_t c = 0; c < frame.width(); ++c) {
      // The comma between columns is part of the key: columns a and b give "a": and ,"b": so the
      // row loop needs no test for the first column.
      std::string key = c ? "," : "";
      append_json_string(key, frame.schema()[c].name);
      key.push_back(':');
      keys_.push_back(std::move(key));
      kinds_.push_back(cell_kind(frame.schema()[c].dtype));
    }
  }

  void append_rows(std::string& out, const engine::RowBatch& batch) const {
    // One buffer serves the cells of the batch that need escaping after formatting, which saves an
    // allocation per cell.
    std::string scratch;
    for (std::size_t r = 0; r < batch.size(); ++r) {
      // The comma depends on the row's place in the whole frame, not in the batch. Row 0 of a
      // batch at offset 100 gets one and the frame's first row does not, so batches can be
      // formatted independently and simply joined.
      if (layout_ == JsonLayout::Array && batch.offset() + r > 0) out.push_back(',');
      out.push_back('{');
      for (std::size_t c = 0; c < batch.width(); ++c) {
        out += keys_[c];
        append_cell(out, batch.column(c), r, kinds_[c], scratch);
      }
      out.push_back('}');
      if (layout_ == JsonLayout::Lines) out.push_back('\n');
    }
  }

private:
  static void append_cell(std::string& out, const engine::ColumnChunk& column, std::size_t r, CellKind kind,
                          std::string& scratch) {
    // Validity comes first, as the typed accessors below expect a cell that holds a value.
    if (!column.is_valid(r)) {
      out += "null";
      return;
    }
    switch (kind) {
      case CellKind::Text: append_json_string(out, column.string_at(r)); return;
      case CellKind::Boolean:
      case CellKind::Signed:
      case CellKind::Unsigned:
      case CellKind::Wide:
      // These kinds are appended bare, without quotes, since their text is already a JSON literal.
      case CellKind::Decimal: append_cell_text(out, column, r, kind, FloatForm::Shortest); return;
      case CellKind::Float32: append_float_or_null(out, column.double_at(r), true); return;
      case CellKind::Float64: append_float_or_null(out, column.double_at(r), false); return;
      case CellKind::Nested: append_json_value(out, column.value_at(r)); return;
      case CellKind::Null: out += "null"; return;
      default:
        // Dates, times, durations, enum categories and binary cells are formatted into the scratch
        // buffer first, because the text has to be escaped and quoted as a whole.
        scratch.clear();
        append_cell_text(scratch, column, r, kind, FloatForm::Shortest);
        append_json_string(out, scratch);
        return;
    }
  }

  JsonLayout layout_;
  std::vector<std::string> keys_;
  std::vector<CellKind> kinds_;
};

}  // namespace

Result<std::string> json_rows_text(const engine::Frame& frame, std::size_t offset, std::size_t count) {
  auto rows = frame.row_window(offset, count);
  if (!rows.ok()) return std::move(rows).error();
  // Unlike the export's keys these carry no comma; the loop below adds it.
  std::vector<std::string> keys;
  for (const auto& column : frame.schema()) {
    std::string key;
    append_json_string(key, column.name);
    key.push_back(':');
    keys.push_back(std::move(key));
  }
  std::string out = "[";
  for (std::size_t r = 0; r < rows->size(); ++r) {
    if (r) out.push_back(',');
    out.push_back('{');
    const auto& row = (*rows)[r];
    // Stops at the shorter of the row and the key list, so neither is read past its end.
    for (std::size_t c = 0; c < row.size() && c < keys.size(); ++c) {
      if (c) out.push_back(',');
      out += keys[c];
      append_json_value(out, row[c]);
    }
    out.push_back('}');
  }
  out.push_back(']');
  return out;
}

Status write_json(JsonLayout layout, ExportTarget target, const engine::Frame& frame) {
  JsonFormat format(layout, frame);
  return export_to(std::move(target), [&](engine::ByteSink& out) -> Status {
    // The brackets are written outside the batches, so a frame without rows still gives [].
    if (layout == JsonLayout::Array) VELMOR_TRY(out.write("["));
    VELMOR_TRY(engine::format_row_batches(
        frame,
        [&](const engine::RowBatch& batch, std::string& text) {
          format.append_rows(text, batch);
          return ok_status();
        },
        [&](engine::FormattedBatch& batch) { return out.write(batch.text); }));
    if (layout == JsonLayout::Array) VELMOR_TRY(out.write("]"));
    return ok_status();
  });
}

}  // namespace velmor::writers
