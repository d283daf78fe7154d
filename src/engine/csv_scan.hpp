#pragma once
// DuckDB's parallel CSV tokenizer over a ByteSource, every column kept as text. The caller has already read the
// first record (so it knows the column names); see readers/csv_reader.cpp for the rules around it.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/byte_source.hpp"
#include "engine/frame.hpp"
#include "engine/text_conversion.hpp"
#include "util/error.hpp"

namespace velmor::engine {

struct CsvScanOptions {
  char separator = ',';
  std::optional<char> quote = '"';  // none: quotes are ordinary data
  bool skip_header = true;          // the first record names the columns and is not data
  bool ignore_errors = false;       // rows that cannot be parsed are skipped
  bool truncate_ragged_lines = false;
  std::optional<std::size_t> max_rows;
  std::string line_end = "\n";  // "\n", "\r\n" or "\r": how records end
};

// `column_names` fixes the column count; shorter rows are padded with nulls, longer ones fail the read
// (or are cut with truncate_ragged_lines). Empty unquoted fields are null. An input with line breaks inside quoted
// fields is read in one thread.
Result<Frame> scan_csv(const ByteSource& source, const CsvScanOptions& options, std::vector<std::string> column_names);

// The same rows typed as they load, by the candidate readings that the first rows leave to each column (checked
// against every text); the columns left as text come with the candidates that read all of their texts. Statistics
// of the columns are gathered on the way. Gives what the plain load gives, failures included.
Result<TypedFrame> scan_csv_typed(const ByteSource& source, const CsvScanOptions& options,
                                  std::vector<std::string> column_names, const TextTyping& typing);

}  // namespace velmor::engine
