#pragma once
// Choosing and configuring a reader from the command line, and loading a source with it.

#include <string_view>
#include <vector>

#include "config/args.hpp"
#include "readers/reader.hpp"
#include "readers/source.hpp"

namespace velmor::readers {

// --format wins; otherwise the path's extension (exact, case-sensitive); otherwise CSV.
ReaderConfig reader_for_path(const Args& args, std::string_view path);
FwfToDataFrame fwf_reader_from_args(const Args& args);
SqliteToDataFrames sqlite_reader_from_args(const Args& args);

// Unsigned decimal pieces split at `separator`, each "+"? digits; an empty piece fails.
Result<std::vector<std::size_t>> parse_integer_list(std::string_view text, char32_t separator);

}  // namespace velmor::readers
