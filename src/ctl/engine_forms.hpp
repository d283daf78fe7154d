#pragma once
// The wire forms of the engine's data types and scalar values, and of the series inside them (one-column
// Arrow IPC streams). Writing fails for a value that has no form; reading turns the forms back into engine
// types and values, refusing what the engine could not hold.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ctl/wire.hpp"
#include "engine/arrow_bridge.hpp"
#include "engine/data_type.hpp"
#include "engine/value.hpp"
#include "util/error.hpp"

namespace velmor::ctl {

// `depth` is the nesting level of the enclosing form (0 at the top); both sides refuse levels past kMaxNesting.
Status write_data_type(WireWriter& w, const engine::DataType& dtype, int depth = 0);
Status write_scalar(WireWriter& w, const engine::Value& value, int depth = 0);
engine::DataType read_data_type(WireReader& r);
engine::Value read_scalar(WireReader& r);

// A series as its IPC stream bytes; fails when a value does not fit the type or the result would not be read
// back (see read_series_payload).
Result<std::vector<std::uint8_t>> write_series_payload(const engine::Series& series);
// Reads a series, refusing compressed data and any layout whose element count is not bounded by the
// payload's own size, so that a small payload never turns into a large allocation.
Result<engine::Series> read_series_payload(std::span<const std::uint8_t> payload);
// The texts of a payload that holds a series of strings without nulls (an Enum's categories); an error otherwise.
Result<std::vector<std::string>> read_text_series_payload(std::span<const std::uint8_t> payload);

// IEEE 754 binary16, rounded to nearest even.
std::uint16_t half_from_double(double v);
double double_from_half(std::uint16_t bits);

}  // namespace velmor::ctl
