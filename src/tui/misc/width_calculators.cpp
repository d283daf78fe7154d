#include "tui/misc/width_calculators.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/column_visit.hpp"
#include "engine/statistics.hpp"
#include "util/unicode.hpp"

namespace velmor {

using engine::ColumnChunk;
using engine::DataType;
using engine::TypeId;
using engine::Value;

namespace {

std::uint16_t cap(std::size_t n) { return static_cast<std::uint16_t>(std::min<std::size_t>(n, 0xFFFF)); }

// From the bit width: its count of decimal digits, or one less.
std::uint16_t digits(std::uint64_t v) {
  static constexpr std::uint64_t POWERS[] = {1ULL,
                                             10ULL,
                                             100ULL,
                                             1000ULL,
                                             10000ULL,
                                             100000ULL,
                                             1000000ULL,
                                             10000000ULL,
                                             100000000ULL,
                                             1000000000ULL,
                                             10000000000ULL,
                                             100000000000ULL,
                                             1000000000000ULL,
                                             10000000000000ULL,
                                             100000000000000ULL,
                                             1000000000000000ULL,
                                             10000000000000000ULL,
                                             100000000000000000ULL,
                                             1000000000000000000ULL,
                                             10000000000000000000ULL};
  v |= 1;  // 0 has one digit, as 1 has
  auto guess = static_cast<std::uint16_t>((std::bit_width(v) * 1233) >> 12);
  return std::uint16_t(guess + (v >= POWERS[guess] ? 1 : 0));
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
  if (unicode::is_one_ascii_line(text)) return cap(text.size());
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

// The width of a float's grid text. Without a precision that text is the shortest that reads back (std::to_chars in
// fixed notation), and below 2^53 (2^24 for 32 bits), where every float with no fraction is an exact integer, its
// width follows from the shortest decimal digits and their power of ten; anything else is formatted.
std::uint16_t float_width(CellFormatter& formatter, double v, bool single) {
  double limit = single ? 16777216.0 : 9007199254740992.0;
  if (formatter.precision() || !std::isfinite(v) || std::fabs(v) >= limit)
    return text_width(formatter.format_float(v, single));
  std::uint16_t sign = std::signbit(v) ? 1 : 0;
  if (v == 0) return std::uint16_t(sign + 1);
  std::uint64_t significand = 0;
  int exponent = 0;
  if (single) {
    auto d = fmt::detail::dragonbox::to_decimal(static_cast<float>(v));
    significand = d.significand;
    exponent = d.exponent;
  } else {
    auto d = fmt::detail::dragonbox::to_decimal(v);
    significand = d.significand;
    exponent = d.exponent;
  }
  int n = digits(significand);
  if (exponent >= 0) return cap(std::size_t(sign + n + exponent));
  int fraction = -exponent;
  return cap(std::size_t(sign + std::max(n - fraction, 1) + 1 + fraction));
}

}  // namespace

std::uint16_t float_width_bound(CellFormatter& formatter, double v, bool single, std::uint16_t enough) {
  double limit = single ? 16777216.0 : 9007199254740992.0;
  double a = std::fabs(v);
  if (formatter.precision() || !(a >= 1 && a < limit)) return 0xFFFF;  // a fraction below one has leading zeros
  std::uint16_t sign = std::signbit(v) ? 1 : 0;
  auto whole = static_cast<std::uint64_t>(a);
  if (static_cast<double>(whole) == a) return std::uint16_t(sign + digits(whole));
  // The shortest digits that read back: at most 17 significant ones (9 for 32 bits), the integer digits included.
  auto bound = std::uint16_t(sign + (single ? 9 : 17) + 1);
  if (bound <= enough) return bound;
  // A decimal of k digits before the point and f after that reads back caps the shortest text: its integer
  // digits are the value's, its fraction at most f digits.
  std::uint16_t k = digits(whole);
  double scale = 10;
  for (std::uint16_t f = 1; f <= 3; ++f, scale *= 10) {
    auto scaled = static_cast<double>(static_cast<std::uint64_t>(a * scale + 0.5));  // below 2^63: a < 2^53
    if (scaled / scale == a) return std::uint16_t(sign + k + 1 + f);
  }
  return bound;
}

namespace {

// The widest value of one chunk, read through the chunk's typed accessors.
struct ChunkMeasure {
  CellFormatter& formatter;
  const DataType& type;
  const std::vector<std::uint16_t>& category_widths;  // Enum: the width of each category's first line

  template <typename F>
  std::uint16_t widest(const ColumnChunk& c, F&& width_of) const {
    std::uint16_t w = 0;
    if (c.all_valid()) {
      for (std::size_t i = 0; i < c.size(); ++i) w = std::max(w, width_of(i));
    } else {
      for (std::size_t i = 0; i < c.size(); ++i)
        if (c.is_valid(i)) w = std::max(w, width_of(i));
    }
    return w;
  }

  // The same for values with a cheap upper bound of their width: those that cannot widen the chunk are skipped.
  // The bound is given the width so far, which may end its search early.
  template <typename Bound, typename F>
  std::uint16_t widest_bounded(const ColumnChunk& c, Bound&& bound, F&& width_of) const {
    std::uint16_t w = 0;
    bool all_valid = c.all_valid();
    for (std::size_t i = 0; i < c.size(); ++i)
      if ((all_valid || c.is_valid(i)) && bound(i, w) > w) w = std::max(w, width_of(i));
    return w;
  }

  std::uint16_t operator()(const ColumnChunk& c) const {
    switch (type.id()) {
      case TypeId::Int8:
      case TypeId::Int16:
      case TypeId::Int32:
      case TypeId::Int64: return widest(c, [&](std::size_t i) { return signed_digits(c.int64_at(i)); });
      case TypeId::UInt8:
      case TypeId::UInt16:
      case TypeId::UInt32:
      case TypeId::UInt64: return widest(c, [&](std::size_t i) { return digits(c.uint64_at(i)); });
      case TypeId::String:
      case TypeId::Categorical:
      case TypeId::Unknown:
        // A text takes at most a cell a byte.
        return widest_bounded(
            c, [&](std::size_t i, std::uint16_t) { return cap(c.string_at(i).size()); },
            [&](std::size_t i) { return first_line_width(c.string_at(i)); });
      case TypeId::Binary:
      case TypeId::BinaryOffset:
        return widest(c, [&](std::size_t i) { return std::uint16_t(digits(c.string_at(i).size()) + 8); });
      case TypeId::Array: return widest(c, [&](std::size_t) { return std::uint16_t(digits(type.array_width()) + 8); });
      case TypeId::Struct:
        return widest(c, [&](std::size_t) { return std::uint16_t(digits(type.fields().size()) + 9); });
      case TypeId::Float16:
      case TypeId::Float32:
      case TypeId::Float64: {
        bool single = type.id() != TypeId::Float64;
        return widest_bounded(
            c, [&](std::size_t i, std::uint16_t w) { return float_width_bound(formatter, c.double_at(i), single, w); },
            [&](std::size_t i) { return float_width(formatter, c.double_at(i), single); });
      }
      case TypeId::Decimal: return widest(c, [&](std::size_t i) { return decimal_width(c.wide_at(i), type.scale()); });
      case TypeId::Int128:
      case TypeId::UInt128: {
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
    case TypeId::Int8:
    case TypeId::Int16:
    case TypeId::Int32:
    case TypeId::Int64: return signed_digits(v.as_int64());
    case TypeId::UInt8:
    case TypeId::UInt16:
    case TypeId::UInt32:
    case TypeId::UInt64: return digits(v.as_uint64());
    case TypeId::String:
    case TypeId::Categorical:
    case TypeId::Unknown: return first_line_width(v.as_string());
    case TypeId::List: return std::uint16_t(digits(v.children().size()) + 8);
    case TypeId::Array: return std::uint16_t(digits(t.array_width()) + 8);
    case TypeId::Struct: return std::uint16_t(digits(t.fields().size()) + 9);
    case TypeId::Binary:
    case TypeId::BinaryOffset: return std::uint16_t(digits(v.as_string().size()) + 8);
    case TypeId::Float16:
    case TypeId::Float32: return float_width(formatter, v.as_double(), true);
    case TypeId::Float64: return float_width(formatter, v.as_double(), false);
    default: return text_width(formatter.format_value(v));
  }
}

namespace {

// A width that the column's known statistics give without reading its values: integers from their extremes (the
// widest is the most negative or the largest), texts that are all one line of ASCII from the longest.
std::optional<std::uint16_t> known_width(const engine::Frame& frame, std::size_t column) {
  auto known = engine::known_statistics(frame, column);
  if (!known) return std::nullopt;
  switch (frame.schema()[column].dtype.id()) {
    case TypeId::Int8:
    case TypeId::Int16:
    case TypeId::Int32:
    case TypeId::Int64:
      if (known->min.is_null()) return 0;
      return std::max(signed_digits(known->min.as_int64()), signed_digits(known->max.as_int64()));
    case TypeId::UInt8:
    case TypeId::UInt16:
    case TypeId::UInt32:
    case TypeId::UInt64: return known->max.is_null() ? 0 : digits(known->max.as_uint64());
    case TypeId::String:
      if (known->text_shape && known->text_shape->one_ascii_line) return cap(known->text_shape->longest);
      return std::nullopt;
    default: return std::nullopt;
  }
}

// The widths of the listed columns, those whose values are read measured in one scan of them all.
std::vector<std::uint16_t> widths_of(const engine::Frame& frame, std::span<const std::size_t> columns,
                                     Precision precision) {
  std::vector<std::uint16_t> widths;
  std::vector<std::size_t> measured;  // indexes into `columns`
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const auto& c = frame.schema()[columns[k]];
    std::uint16_t name_width = text_width(c.name);
    auto fixed = fixed_width(c.dtype);
    if (!fixed) fixed = known_width(frame, columns[k]);
    widths.push_back(fixed ? std::max(name_width, *fixed) : name_width);
    if (!fixed) measured.push_back(k);
  }
  if (measured.empty()) return widths;
  std::vector<std::size_t> scanned;
  std::vector<std::vector<std::uint16_t>> categories;
  for (auto k : measured) {
    scanned.push_back(columns[k]);
    categories.push_back(category_widths(frame.schema()[columns[k]].dtype));
  }
  auto widest = std::make_unique<std::atomic<std::uint16_t>[]>(measured.size());
  // A failed scan leaves the width of what was read: widths are never an error.
  static_cast<void>(engine::visit_columns(frame, scanned, [&](std::size_t m, const ColumnChunk& chunk) {
    CellFormatter formatter(precision);
    raise_to(widest[m], ChunkMeasure{formatter, chunk.dtype(), categories[m]}(chunk));
    return widest[m].load(std::memory_order_relaxed) < 0xFFFF;
  }));
  for (std::size_t m = 0; m < measured.size(); ++m)
    widths[measured[m]] = std::max(widths[measured[m]], widest[m].load());
  return widths;
}

}  // namespace

std::uint16_t column_width(const engine::Frame& frame, std::size_t column, Precision precision) {
  std::size_t columns[] = {column};
  return widths_of(frame, columns, precision)[0];
}

std::vector<std::uint16_t> column_widths(const engine::Frame& frame, Precision precision) {
  std::vector<std::size_t> all(frame.width());
  for (std::size_t c = 0; c < all.size(); ++c) all[c] = c;
  return widths_of(frame, all, precision);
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
