#pragma once
// The CSV/DSV/TSV reader: every column text; typing is type inference's job, which a load can do as it reads.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/frame.hpp"
#include "readers/reader.hpp"
#include "readers/type_inference.hpp"

namespace velmor::readers {

Result<engine::Frame> read_csv_bytes(const CsvToDataFrame& config, std::string_view bytes);
// Owns the descriptor and closes it on every path out.
Result<engine::Frame> read_csv_file(const CsvToDataFrame& config, int fd);
// The reader's frame with its types inferred by `options`, as infer_frame_types would; the columns are typed as
// they load, so the table is built once.
Result<NamedFrames> read_csv_inferred(const CsvToDataFrame& config, ReaderInput input, const TypeInference& options);

// The fields of the first record of `bytes` (quotes removed, a doubled quote kept once, CR before LF dropped),
// and whether the record ended inside the bytes (a line feed outside quotes, or the end of the input).
struct FirstRecord {
  std::vector<std::string> fields;
  bool complete = false;
};
FirstRecord parse_first_record(std::string_view bytes, char separator, std::optional<char> quote, bool at_end);

// Header texts to column names: a repeated name becomes name_duplicated_0, _1, ... (counting per name).
std::vector<std::string> header_column_names(std::vector<std::string> header);

}  // namespace velmor::readers
