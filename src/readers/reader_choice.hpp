#pragma once
// Choosing and configuring a reader from the reader options of a command line.

#include <string_view>
#include <vector>

#include "readers/reader.hpp"
#include "readers/reader_options.hpp"
#include "readers/source.hpp"

namespace velmor::readers {

// --format wins; otherwise the path's extension (exact, case-sensitive); otherwise CSV.
ReaderConfig reader_for_path(const ReaderOptions& options, std::string_view path);
FwfToDataFrame fwf_reader_from_options(const ReaderOptions& options);
SqliteToDataFrames sqlite_reader_from_options(const ReaderOptions& options);

// Unsigned decimal pieces split at `separator`, each "+"? digits; an empty piece fails.
Result<std::vector<std::size_t>> parse_integer_list(std::string_view text, char32_t separator);

}  // namespace velmor::readers
