#pragma once
// logfmt: one record per line, each a run of key=value pairs separated by white space. One text column per
// distinct key in first-seen order, one row per line.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/frame.hpp"
#include "readers/text_table.hpp"
#include "util/error.hpp"

namespace velmor::readers {

struct LogfmtPair {
  std::string_view key;
  TextCell value;
};

// The pairs of one line in order. A bare word yields nothing; an unterminated quoted value ends the line.
// Quoted values are kept as they stand between the quotes, escapes included.
void logfmt_pairs(std::string_view line, std::vector<LogfmtPair>& pairs);

// Sparse columns: a key that occurs on few lines costs only those lines.
struct LogfmtTable {
  std::vector<std::string_view> keys;
  std::vector<std::vector<std::pair<std::size_t, TextCell>>> cells;  // per key: (line, value), lines ascending
  std::size_t height = 0;                                            // number of lines; 0 without keys
};

// Every line keeps its row, however malformed. Fails only when the keys and lines need far more cells than
// the text has bytes.
Result<LogfmtTable> parse_logfmt(std::string_view text);

// One String column per key, named by it, in key order.
Result<engine::Frame> logfmt_table_to_frame(const LogfmtTable& table);

}  // namespace velmor::readers
