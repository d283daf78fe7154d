/*
 * Picks, from the chunk's type, the typed accessor and the formatter call that give one cell's
 * text, so that an owned value is built only in the default case.
 */
#include "tui/misc/chunk_text.hpp"

namespace velmor {

using engine::TypeId;

std::string_view chunk_value_text(CellFormatter& f, const engine::ColumnChunk& c, std::size_t i) {
  if (!c.is_valid(i)) return {};
  const auto& t = c.dtype();
  switch (t.id()) {
    case TypeId::Boolean: return c.bool_at(i) ? "true" : "false";
    case TypeId::Int8:
    case TypeId::Int16:
    case TypeId::Int32:
    case TypeId::Int64: return f.format_int(c.int64_at(i));
    case TypeId::UInt8:
    case TypeId::UInt16:
    case TypeId::UInt32:
    case TypeId::UInt64: return f.format_uint(c.uint64_at(i));
    case TypeId::Int128:
    // Both types come as the same pair of 64-bit halves, so the flag has to say whether the top
    // bit is a sign.
    case TypeId::UInt128: return f.format_int128(c.wide_at(i), t.id() == TypeId::Int128);
    case TypeId::Float16:
    // The value arrives widened to double; true asks for single-precision text, without which 0.1
    // could show as 0.10000000149011612.
    case TypeId::Float32: return f.format_float(c.double_at(i), true);
    case TypeId::Float64: return f.format_float(c.double_at(i), false);
    case TypeId::Date: return f.format_date(c.int64_at(i));
    case TypeId::Datetime: return f.format_datetime(c.int64_at(i), t.time_unit());
    case TypeId::Time: return f.format_time(c.int64_at(i));
    case TypeId::Decimal: return f.format_decimal(c.wide_at(i), t.scale());
    case TypeId::String:
    case TypeId::Categorical:
    case TypeId::Unknown: return f.whole_text(c.string_at(i));
    case TypeId::Enum: {
      std::uint64_t id = c.uint64_at(i);
      const auto& categories = t.categories();
      // With 3 categories, id 3 gives the empty text, as a null does, instead of reading past the
      // list.
      return id < categories.size() ? f.whole_text(categories[id]) : std::string_view();
    }
    default: return f.format_any_value(c.value_at(i));  // durations, binary and nested values
  }
}

}  // namespace velmor
