#pragma once
// SQLite databases, plain or encrypted by SQLCipher 4 or 3: one frame per user table, each column typed from the
// values it holds. The SQLCipher built into the binary reads them, never the system's SQLite, which ignores keys.

#include <string_view>

#include "readers/reader.hpp"

namespace velmor::readers {

// Reads a database held in memory (standard input) through a named temporary copy, removed afterwards on
// every path.
Result<NamedFrames> read_sqlite_copy(const SqliteToDataFrames& config, std::string_view bytes);

// The text of a stored real in a text column: the shortest digits that read back as the same number, without
// an exponent, "3" for 3.0, "inf" and "-inf".
std::string real_text(double value);

}  // namespace velmor::readers
