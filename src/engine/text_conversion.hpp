#pragma once
// Converts text columns into typed ones with our own parsers (not DuckDB's casts), in one parallel pass that
// builds the new table. Texts a parser refuses become null.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "engine/frame.hpp"
#include "util/error.hpp"

namespace velmor::engine {

// What a parser writes: `integer` for Int64, Date (days), Datetime (count of the unit); `real` for Float64;
// `boolean` for Boolean.
struct ParsedScalar {
  std::int64_t integer = 0;
  double real = 0;
  bool boolean = false;
};

// Called concurrently from the engine's threads: implementations must be thread-safe.
class TextParser {
public:
  virtual ~TextParser() = default;
  virtual bool parse(std::string_view text, ParsedScalar& out) const = 0;
};

struct TextColumnConversion {
  std::size_t column;  // a String column of the frame
  DataType target;     // Int64, Float64, Boolean, Date or Datetime without zone
  std::shared_ptr<const TextParser> parser;
};

// A new frame with the listed columns converted; every other column is carried over unchanged.
Result<Frame> convert_text_columns(const Frame& frame, std::span<const TextColumnConversion> conversions);

}  // namespace velmor::engine
