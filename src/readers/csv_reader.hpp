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

// The fields of the first record of `bytes` (quotes removed, a doubled quote kept once), how it ends, and whether
// it ended inside the bytes (a line break outside quotes, or the end of the input). A quote opens a field where
// the engine's tokenizer opens one: at the start of the field, after at most one blank; elsewhere it is data.
// The record ends at the first CR or LF outside quotes; CR LF is one line end.
struct FirstRecord {
  std::vector<std::string> fields;
  std::string line_end = "\n";  // "\n", "\r\n" or "\r"; "\n" when the input has one line without an end
  bool complete = false;
  bool text_after_quote = false;  // other than blanks between a closing quote and the field's end
};
FirstRecord parse_first_record(std::string_view bytes, char separator, std::optional<char> quote, bool at_end);

// Header texts to column names: a repeated name becomes name_duplicated_0, _1, ... (counting per name).
std::vector<std::string> header_column_names(std::vector<std::string> header);

}  // namespace velmor::readers
