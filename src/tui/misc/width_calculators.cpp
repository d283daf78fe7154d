#include "tui/misc/width_calculators.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/column_visit.hpp"
#include "util/unicode.hpp"

namespace velmor {

using engine::ColumnChunk;
using engine::DataType;
using engine::TypeId;
using engine::Value;

namespace {

std::uint16_t cap(std::size_t n) { return static_cast<std::uint16_t>(std::min<std::size_t>(n, 0xFFFF)); }

std::uint16_t digits(std::uint64_t v) {
  std::uint16_t n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

std::uint16_t signed_digits(std::int64_t v) {
  return v < 0 ? std::uint16_t(digits(0 - static_cast<std::uint64_t>(v)) + 1) : digits(static_cast<std::uint64_t>(v));
}

std::uint16_t digits128(unsigned __int128 v) {
  std::uint16_t n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

unsigned __int128 magnitude(engine::Wide w, bool is_signed, bool& negative) {
  auto u = (static_cast<unsigned __int128>(w.hi) << 64) | w.lo;
  negative = is_signed && (w.hi >> 63) != 0;
  return negative ? ~u + 1 : u;
}

std::uint16_t wide_width(engine::Wide w, bool is_signed) {
  bool negative = false;
  auto m = magnitude(w, is_signed, negative);
  return std::uint16_t(digits128(m) + (negative ? 1 : 0));
}

// The digits with at least one before the point, the point, and the sign.
std::uint16_t decimal_width(engine::Wide unscaled, std::uint8_t scale) {
  bool negative = false;
  auto m = magnitude(unscaled, true, negative);
  std::uint16_t n = digits128(m);
  if (scale > 0) n = std::uint16_t(std::max<std::uint16_t>(n, std::uint16_t(scale + 1)) + 1);
  return std::uint16_t(n + (negative ? 1 : 0));
}

// The width of a column whose type decides it, if it does.
std::optional<std::uint16_t> fixed_width(const DataType& t) {
  switch (t.id()) {
    case TypeId::Boolean: return 5;
    case TypeId::Date: return 10;
    case TypeId::Datetime: return 19;
    case TypeId::Time: return 8;
    case TypeId::Null: return 0;
    default: return std::nullopt;
  }
}

// Width of the first line of a text; a tab counts as the space it is drawn as, which has the same width.
std::uint16_t first_line_width(std::string_view text) {
  std::size_t end = text.find('\n');
  if (end == std::string_view::npos) {
    end = text.size();
  } else if (end > 0 && text[end - 1] == '\r') {
    --end;
  }
  text = text.substr(0, end);
  return cap(unicode::is_ascii(text) ? text.size() : display_width(text));
}

std::uint16_t text_width(std::string_view text) {
  return cap(unicode::is_ascii(text) ? text.size() : display_width(text));
}

// The widest value of one chunk, read through the chunk's typed accessors.
struct ChunkMeasure {
  CellFormatter& formatter;
  const DataType& type;
  const std::vector<std::uint16_t>& category_widths;  // Enum: the width of each category's first line

  template <typename F>
  std::uint16_t widest(const ColumnChunk& c, F&& width_of) const {
    std::uint16_t w = 0;
    for (std::size_t i = 0; i < c.size(); ++i)
      if (c.is_valid(i)) w = std::max(w, width_of(i));
    return w;
  }

  std::uint16_t operator()(const ColumnChunk& c) const {
    switch (type.id()) {
      case TypeId::Int8: case TypeId::Int16: case TypeId::Int32: case TypeId::Int64:
        return widest(c, [&](std::size_t i) { return signed_digits(c.int64_at(i)); });
      case TypeId::UInt8: case TypeId::UInt16: case TypeId::UInt32: case TypeId::UInt64:
        return widest(c, [&](std::size_t i) { return digits(c.uint64_at(i)); });
      case TypeId::String: case TypeId::Categorical: case TypeId::Unknown:
        return widest(c, [&](std::size_t i) { return first_line_width(c.string_at(i)); });
      case TypeId::Binary: case TypeId::BinaryOffset:
        return widest(c, [&](std::size_t i) { return std::uint16_t(digits(c.string_at(i).size()) + 8); });
      case TypeId::Array: return widest(c, [&](std::size_t) { return std::uint16_t(digits(type.array_width()) + 8); });
      case TypeId::Struct:
        return widest(c, [&](std::size_t) { return std::uint16_t(digits(type.fields().size()) + 9); });
      case TypeId::Float16: case TypeId::Float32: case TypeId::Float64: {
        bool single = type.id() != TypeId::Float64;
        return widest(c, [&](std::size_t i) { return text_width(formatter.format_float(c.double_at(i), single)); });
      }
      case TypeId::Decimal:
        return widest(c, [&](std::size_t i) { return decimal_width(c.wide_at(i), type.scale()); });
      case TypeId::Int128: case TypeId::UInt128: {
        bool is_signed = type.id() == TypeId::Int128;
        return widest(c, [&](std::size_t i) { return wide_width(c.wide_at(i), is_signed); });
      }
      case TypeId::Enum:
        return widest(c, [&](std::size_t i) {
          std::uint64_t id = c.uint64_at(i);
          return id < category_widths.size() ? category_widths[id] : std::uint16_t(0);
        });
      default:  // lists, durations: through an owned value
        return widest(c, [&](std::size_t i) { return value_display_width(formatter, c.value_at(i)); });
    }
  }
};

std::vector<std::uint16_t> category_widths(const DataType& t) {
  std::vector<std::uint16_t> out;
  if (t.id() != TypeId::Enum) return out;
  for (const auto& c : t.categories()) out.push_back(first_line_width(c));
  return out;
}

void raise_to(std::atomic<std::uint16_t>& widest, std::uint16_t w) {
  std::uint16_t seen = widest.load(std::memory_order_relaxed);
  while (w > seen && !widest.compare_exchange_weak(seen, w, std::memory_order_relaxed)) {
  }
}

}  // namespace

std::uint16_t value_display_width(CellFormatter& formatter, const Value& v) {
  if (v.is_null()) return 0;
  const DataType& t = v.dtype();
  if (auto fixed = fixed_width(t)) return *fixed;
  switch (t.id()) {
    case TypeId::Int8: case TypeId::Int16: case TypeId::Int32: case TypeId::Int64:
      return signed_digits(v.as_int64());
    case TypeId::UInt8: case TypeId::UInt16: case TypeId::UInt32: case TypeId::UInt64:
      return digits(v.as_uint64());
    case TypeId::String: case TypeId::Categorical: case TypeId::Unknown: return first_line_width(v.as_string());
    case TypeId::List: return std::uint16_t(digits(v.children().size()) + 8);
    case TypeId::Array: return std::uint16_t(digits(t.array_width()) + 8);
    case TypeId::Struct: return std::uint16_t(digits(t.fields().size()) + 9);
    case TypeId::Binary: case TypeId::BinaryOffset: return std::uint16_t(digits(v.as_string().size()) + 8);
    default: return text_width(formatter.format_value(v));
  }
}

std::uint16_t column_width(const engine::Frame& frame, std::size_t column, Precision precision) {
  const auto& c = frame.schema()[column];
  std::uint16_t name_width = text_width(c.name);
  if (auto fixed = fixed_width(c.dtype)) return std::max(name_width, *fixed);
  const auto categories = category_widths(c.dtype);
  std::atomic<std::uint16_t> widest{0};
  // A failed scan leaves the width of what was read: widths are never an error.
  static_cast<void>(engine::visit_column(frame, column, [&](const ColumnChunk& chunk) {
    CellFormatter formatter(precision);
    raise_to(widest, ChunkMeasure{formatter, c.dtype, categories}(chunk));
    return widest.load(std::memory_order_relaxed) < 0xFFFF;
  }));
  return std::max(name_width, widest.load());
}

std::vector<std::uint16_t> column_widths(const engine::Frame& frame, Precision precision) {
  std::vector<std::uint16_t> widths;
  widths.reserve(frame.width());
  for (std::size_t c = 0; c < frame.width(); ++c) widths.push_back(column_width(frame, c, precision));
  return widths;
}

std::vector<std::size_t> column_starts(std::span<const std::uint16_t> widths, std::uint16_t spacing) {
  std::vector<std::size_t> starts{0};
  starts.reserve(widths.size() + 1);
  for (std::size_t i = 0; i < widths.size(); ++i)
    starts.push_back(starts.back() + widths[i] + (i + 1 < widths.size() ? spacing : 0));
  return starts;
}

std::uint16_t gutter_digits(std::size_t rows) { return digits(rows); }

TableView new_table_view(engine::Frame frame) {
  TableView v;
  v.recorded_precision = current_precision();
  v.widths = column_widths(frame, v.recorded_precision);
  v.column_spacing = 1;
  v.column_starts = column_starts(v.widths, v.column_spacing);
  v.gutter_width = gutter_digits(frame.height());
  v.selected_row = std::nullopt;
  v.layout = ColumnLayout::fit();
  v.striped = false;
  v.show_header = false;
  v.frame = std::move(frame);
  return v;
}

TableView new_tab_view(engine::Frame frame) {
  TableView v = new_table_view(std::move(frame));
  v.column_spacing = 2;
  v.column_starts = column_starts(v.widths, v.column_spacing);
  v.selected_row = 0;
  v.layout = ColumnLayout::scroll(0);
  v.striped = true;
  v.show_header = true;
  return v;
}

TableView derive_table_view(const TableView& current, engine::Frame frame) {
  TableView v;
  v.selected_row = current.selected_row;
  v.layout = current.layout;
  v.rendered_rows = current.rendered_rows;
  v.column_spacing = current.column_spacing;
  v.available_width = current.available_width;
  v.show_header = current.show_header;
  v.striped = current.striped;
  v.offset = 0;
  v.recorded_precision = current_precision();
  v.widths = column_widths(frame, v.recorded_precision);
  v.column_starts = column_starts(v.widths, v.column_spacing);
  v.gutter_width = gutter_digits(frame.height());
  v.frame = std::move(frame);
  return v;
}

bool refresh_widths(TableView& view) {
  Precision now = current_precision();
  if (now == view.recorded_precision) return false;
  view.recorded_precision = now;
  view.widths = column_widths(view.frame, now);
  view.column_starts = column_starts(view.widths, view.column_spacing);
  return true;
}

}  // namespace velmor
