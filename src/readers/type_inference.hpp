#pragma once
// Type inference of text columns: a column becomes Int64, Float64, Boolean, Date or Datetime when every
// non-null text converts (no conversion may add a null); kinds are tried in that order and the first that
// converts the whole column wins. Other columns are never touched.

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "engine/data_type.hpp"
#include "engine/frame.hpp"
#include "engine/text_conversion.hpp"
#include "readers/reader_options.hpp"
#include "util/error.hpp"

namespace velmor::readers {

inline constexpr std::array<const char*, 18> DATE_FORMATS = {
    "%Y-%m-%d", "%Y/%m/%d", "%Y.%m.%d", "%Y %m %d", "%Y%m%d",   "%d-%m-%Y", "%d/%m/%Y", "%d.%m.%Y", "%d %m %Y",
    "%d%m%Y",   "%m-%d-%Y", "%m/%d/%Y", "%m.%d.%Y", "%m %d %Y", "%m%d%Y",   "%B %d %Y", "%B-%d-%Y", "%Y-%j",
};

inline constexpr std::array<const char*, 17> DATETIME_FORMATS = {
    "%Y-%m-%d %H:%M:%S", "%Y-%m-%dT%H:%M:%S", "%Y-%m-%dT%H:%M:%S%.f", "%Y/%m/%d %H:%M:%S", "%Y %m %d %H:%M:%S",
    "%Y.%m.%d %H:%M:%S", "%d-%m-%Y %H:%M:%S", "%d/%m/%Y %H:%M:%S",    "%d %m %Y %H:%M:%S", "%d.%m.%Y %H:%M:%S",
    "%m-%d-%Y %H:%M:%S", "%m/%d/%Y %H:%M:%S", "%m %d %Y %H:%M:%S",    "%m.%d.%Y %H:%M:%S", "%B %d %Y %H:%M:%S",
    "%B-%d-%Y %H:%M:%S", "%Y%m%dT%H%M%S",
};

// Automatic recognition (an attempt without a pattern) takes the first pattern of its list that reads the
// column's first non-null text and applies it to every value, so it accepts a column exactly when some
// pattern does, and then with the first such pattern.
struct DateInference {
  std::optional<std::string> pattern;
  bool use_cache = true;  // repeated texts are parsed once per chunk
};

struct DatetimeInference {
  std::optional<std::string> pattern;
  engine::TimeUnit time_unit = engine::TimeUnit::Milliseconds;
  std::optional<std::string> time_zone;  // never set here: results are naive
  bool use_cache = true;
  bool tz_aware = false;  // no pattern reads an offset, so nothing is converted
  std::string ambiguous = "earliest";
};

struct TypeInference {
  std::optional<engine::DataType> int_type;
  std::optional<engine::DataType> float_type;
  std::optional<std::pair<std::string, std::string>> boolean_texts;  // (true text, false text)
  std::optional<DateInference> date_options;
  std::optional<DatetimeInference> datetime_options;
};

TypeInference with_datetime(TypeInference options);
TypeInference type_inference_from_options(const InferenceOptions& options);

// The frame with that text column converted by the first accepted kind, or
// "Column '{}' could not be parsed". `options` is the caller's private copy; its patterns are rewritten.
Result<engine::Frame> infer_column_type(TypeInference& options, const engine::Frame& frame, std::size_t column);

// Single attempts, with their own failure texts.
Result<engine::Frame> try_cast_column(const engine::DataType& target, const engine::Frame& frame, std::size_t column);
Result<engine::Frame> parse_boolean_column(const std::pair<std::string, std::string>& texts, const engine::Frame& frame,
                                           std::size_t column);
Result<engine::Frame> parse_date_column(const DateInference& options, const engine::Frame& frame, std::size_t column);
Result<engine::Frame> parse_datetime_column(const DatetimeInference& options, const engine::Frame& frame,
                                            std::size_t column);

// Every text column that some enabled kind accepts is converted; the others stay as they are. The columns are
// checked in parallel. A table of at most `copied_cells` text cells is checked whole and converted by one copy;
// a larger one that no other frame shares is converted in place one column at a time (each parsed in parallel), so
// that it is never held twice. Never fails.
void infer_frame_types(const TypeInference& options, engine::Frame& frame);
void infer_frame_types(const TypeInference& options, engine::Frame& frame, std::size_t copied_cells);

// The enabled kinds as the readings a load can give its text columns while it reads them (none when inference is
// off).
engine::TextTyping text_typing(const TypeInference& options);
// Ends the inference of a load typed with text_typing(options) as it read: each column it left open is converted
// by the first candidate that reads all of it. A load that typed nothing is inferred as infer_frame_types does.
engine::Frame finish_inference(const TypeInference& options, engine::TypedFrame loaded);

}  // namespace velmor::readers
