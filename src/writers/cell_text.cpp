/*
 * Maps column types to a smaller set of cell kinds and turns single cells into text by kind. A
 * writer asks for the kind once per column, then passes it back with each cell, so the type switch
 * does not run per row. The kind must come from the same column, because it selects the typed
 * accessor used to read the chunk. Null cells have to be handled by the caller before the text is
 * asked for.
 */
#include "writers/cell_text.hpp"

#include <charconv>

#include "engine/value_text.hpp"

namespace velmor::writers {

using engine::TypeId;

CellKind cell_kind(const engine::DataType& type) {
  switch (type.id()) {
    case TypeId::String:
    case TypeId::Categorical:
    case TypeId::Unknown: return CellKind::Text;
    case TypeId::Enum: return CellKind::Category;
    case TypeId::Boolean: return CellKind::Boolean;
    case TypeId::Int8:
    case TypeId::Int16:
    case TypeId::Int32:
    case TypeId::Int64: return CellKind::Signed;
    case TypeId::UInt8:
    case TypeId::UInt16:
    case TypeId::UInt32:
    case TypeId::UInt64: return CellKind::Unsigned;
    case TypeId::Int128:
    case TypeId::UInt128: return CellKind::Wide;
    case TypeId::Float16:
    case TypeId::Float32: return CellKind::Float32;
    case TypeId::Float64: return CellKind::Float64;
    case TypeId::Decimal: return CellKind::Decimal;
    case TypeId::Date: return CellKind::Date;
    case TypeId::Datetime: return CellKind::Datetime;
    case TypeId::Time: return CellKind::Time;
    case TypeId::Duration: return CellKind::Duration;
    case TypeId::Binary:
    case TypeId::BinaryOffset: return CellKind::Binary;
    case TypeId::List:
    case TypeId::Array:
    case TypeId::Struct: return CellKind::Nested;
    case TypeId::Null: return CellKind::Null;
  }
  // The switch has no default, which lets a compiler warn when a new type id is left out; an id
  // outside the listed ones ends up as text.
  return CellKind::Text;
}

namespace {

template <typename Integer>
void append_integer(std::string& out, Integer v) {
  // The longest 64-bit values, -9223372036854775808 and 18446744073709551615, take 20 characters,
  // so the conversion cannot run out of room and its error code needs no check.
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  out.append(buffer, end);
}

}  // namespace

void append_cell_text(std::string& out, const engine::ColumnChunk& column, std::size_t i, CellKind kind,
                      FloatForm floats) {
  const auto& type = column.dtype();
  switch (kind) {
    case CellKind::Text: out.append(column.string_at(i)); return;
    case CellKind::Category: {
      auto index = column.uint64_at(i);
      // The cell stores an index into the type's category list; an index past its end appends
      // nothing.
      if (index < type.categories().size()) out += type.categories()[index];
      return;
    }
    case CellKind::Boolean: out += column.bool_at(i) ? "true" : "false"; return;
    case CellKind::Signed: append_integer(out, column.int64_at(i)); return;
    case CellKind::Unsigned: append_integer(out, column.uint64_at(i)); return;
    // Both 128-bit types share one kind, so the type id is consulted again to tell the signed one
    // from the unsigned.
    case CellKind::Wide: engine::append_wide(out, column.wide_at(i), type.id() == TypeId::Int128); return;
    case CellKind::Float32:
      if (floats == FloatForm::Display) return engine::append_display_float(out, column.double_at(i));
      // Narrowing first makes the shortest form that of a float: the float nearest 0.1 prints as
      // 0.1, while as a double it would need 0.10000000149011612.
      return engine::append_float(out, static_cast<float>(column.double_at(i)));
    case CellKind::Float64:
      if (floats == FloatForm::Display) return engine::append_display_float(out, column.double_at(i));
      return engine::append_float(out, column.double_at(i));
    case CellKind::Decimal: engine::append_decimal(out, column.wide_at(i), type.scale()); return;
    case CellKind::Date: engine::append_date(out, column.int64_at(i)); return;
    case CellKind::Datetime:
      engine::append_datetime(out, column.int64_at(i), type.time_unit(), type.time_zone().has_value());
      return;
    case CellKind::Time: engine::append_time(out, column.int64_at(i)); return;
    case CellKind::Duration: engine::append_duration(out, column.value_at(i).as_int64(), type.time_unit()); return;
    case CellKind::Binary: engine::append_binary(out, column.string_at(i)); return;
    case CellKind::Nested: engine::append_value_text(out, column.value_at(i)); return;
    case CellKind::Null: out += "null"; return;
  }
}

std::string nonempty_column_name(const std::string& name, std::size_t index) {
  // The index counts from zero and the name from one, so an unnamed first column becomes column_1.
  return name.empty() ? "column_" + std::to_string(index + 1) : name;
}

}  // namespace velmor::writers
