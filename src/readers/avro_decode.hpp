#pragma once
// Avro object container files to Arrow record batches. The columns are the fields of the top-level record (or
// one column "value" for any other top-level type); every value is checked against its block, so a damaged
// or truncated file is an error, never a crash or a hang.
//
// Types: null, boolean, int, long, float, double, bytes, string, fixed, enum (dictionary-encoded text), array
// (list), map (map with text keys), record (struct), [null, T] (a nullable T), any other union (a struct with
// one field per branch, named after the branch type, of which one is set), and the logical types decimal,
// date, time-millis/micros, timestamp-millis/micros/nanos (UTC), local-timestamp-* and duration.

#include <cstdint>
#include <optional>
#include <string_view>

#include "arrow/ipc.hpp"
#include "engine/byte_source.hpp"
#include "util/error.hpp"

namespace velmor::readers::avro {

inline constexpr std::int64_t avro_batch_rows = 122880;

// `memory` is the whole input when it is in memory (it is then read in place); otherwise blocks are read from
// `source` one at a time. Decoding stops after `max_rows` rows. The rows go into Arrow batches of `batch_rows`
// rows, the last one fewer; tests pass fewer than the default to see several batches of a small file.
Result<arrow::IpcTable> read_container(const engine::ByteSource& source, std::optional<std::string_view> memory,
                                       std::optional<std::uint64_t> max_rows,
                                       std::int64_t batch_rows = avro_batch_rows);

}  // namespace velmor::readers::avro
