#pragma once
// Converts text columns into typed ones with our own parsers (not DuckDB's casts), in one parallel pass that
// builds the new table. Texts a parser refuses become null.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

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

// The same conversion of `frame` itself. When no other frame shares its table, the table is changed in place
// one column at a time, so that besides the table only one converted column exists at once (a copy would hold
// the whole table twice); otherwise a new table is built as above. On failure the frame stays valid: the
// columns converted so far keep their new type.
Status convert_text_columns_in_place(Frame& frame, std::span<const TextColumnConversion> conversions);

// Converts in place, as above, each listed column whose every text its parser reads, in the one pass that
// parses it, and says which it converted (in the order listed); the others stay text. Fails, with nothing
// converted, when another frame shares the table (or on failure, keeping the columns converted so far).
Result<std::vector<bool>> convert_wholly_read_columns_in_place(Frame& frame,
                                                               std::span<const TextColumnConversion> conversions);

// Decides which of up to 64 candidate readings (a bit each) a text fits. Called concurrently.
class TextClassifier {
public:
  virtual ~TextClassifier() = default;
  // The candidates among `alive` that read `text`.
  virtual std::uint64_t accepts(std::string_view text, std::uint64_t alive) const = 0;
};

struct TextColumnCheck {
  std::size_t column;  // a String column of the frame
  std::uint64_t candidates;
  std::shared_ptr<const TextClassifier> classifier;
};

// Per check, the candidates that read every non-null text of its column (of its first `rows` rows), in one
// parallel pass over all the checked columns together (a column without non-null texts keeps them all).
Result<std::vector<std::uint64_t>> check_text_columns(const Frame& frame, std::span<const TextColumnCheck> checks,
                                                      std::optional<std::size_t> rows = std::nullopt);

// The readings a load may give its text columns while it reads them: type inference's candidates in the order
// they are tried, bit i of a mask standing for candidates[i].
struct TextReading {
  DataType target;  // Int64, Float64, Boolean, Date or Datetime without zone
  std::shared_ptr<const TextParser> parser;
};

struct TextTyping {
  std::shared_ptr<const TextClassifier> classifier;
  std::vector<TextReading> candidates;
};

// What a load typed as it read. `open` has an entry per column: for a column still text, the candidates that
// read every one of its texts that is not null (none: it stays text); for a typed column, 0. A load that could
// not type as it read leaves `open` empty, and its frame to type inference as any other.
struct TypedFrame {
  Frame frame;
  std::vector<std::uint64_t> open;
};

}  // namespace velmor::engine
