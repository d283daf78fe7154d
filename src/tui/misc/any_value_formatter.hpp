#pragma once
// The text of one data value: `format_value` gives the one-line text of a grid cell (also what widths measure),
// `format_any_value` the whole text (row search, the row inspector's JSON). Neither allocates per value once the
// buffer has grown: fixed texts are literals, the rest is written into the formatter's buffer and returned as a
// view of it, valid until the next call on the same formatter. One formatter per thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/data_type.hpp"
#include "engine/value.hpp"
#include "tui/misc/table_view.hpp"

namespace velmor {

// The precision the `fp_precision` setting asks for now (negative: none), read with one atomic load.
Precision current_precision();
Precision precision_from_setting(std::int8_t setting);

// Appends the text up to its first line feed (a carriage return right before it dropped), tabs as spaces.
void push_first_line(std::string& buffer, std::string_view text);
// Appends the whole text, tabs as spaces.
void push_without_tabs(std::string& buffer, std::string_view text);

class CellFormatter {
public:
  explicit CellFormatter(Precision precision = std::nullopt) : precision_(precision) {}

  Precision precision() const { return precision_; }

  std::string_view format_value(const engine::Value& value);
  std::string_view format_any_value(const engine::Value& value);

  // The typed pieces, shared with scans that read columns without building values.
  // A float of 32 bits (`single`) is written at its own width; Float16 values come here widened to 32 bits.
  std::string_view format_float(double value, bool single);
  std::string_view format_date(std::int64_t days);
  std::string_view format_datetime(std::int64_t count, engine::TimeUnit unit);
  std::string_view format_duration(std::int64_t count, engine::TimeUnit unit);
  std::string_view format_time(std::int64_t nanoseconds);
  std::string_view format_decimal(engine::Wide unscaled, std::uint8_t scale);
  std::string_view format_int128(engine::Wide value, bool is_signed);
  std::string_view first_line(std::string_view text);
  std::string_view format_int(std::int64_t value);
  std::string_view format_uint(std::uint64_t value);
  // The whole text: the text itself when it holds no tab, else a copy with tabs as spaces.
  std::string_view whole_text(std::string_view text);

private:
  // Clears the buffer and returns it for writing.
  std::string& fresh();
  void append_any(const engine::Value& value, bool nested);

  Precision precision_;
  std::string buffer_;
};

}  // namespace velmor
