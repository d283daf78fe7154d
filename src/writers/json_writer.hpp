#pragma once
// JSON of a frame: one object per row, the columns in frame order keyed by their names. Strings are escaped
// (util/json_text.hpp), integers and decimals are numbers as they are, floats the shortest number that reads
// back the same, and a float without a JSON number (NaN, infinities) is null, so the output always parses. Dates
// and times are strings in the forms of engine/value_text.hpp, binary values strings of their display text (\xHH
// for bytes other than printable ASCII), lists arrays and structs objects.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/frame.hpp"
#include "util/error.hpp"
#include "writers/export_target.hpp"

namespace velmor::writers {

enum class JsonLayout : std::uint8_t {
  Array = 0,  // [{...},{...}] with nothing between or after them; no rows give []
  Lines = 1,  // one object and a line feed per row; no rows give nothing
};

Status write_json(JsonLayout layout, ExportTarget target, const engine::Frame& frame);

// Rows [offset, offset + count) of the frame, clipped to its height, as one JSON array in the forms above; for
// pages of rows that go out as text rather than into a file.
Result<std::string> json_rows_text(const engine::Frame& frame, std::size_t offset, std::size_t count);

}  // namespace velmor::writers
