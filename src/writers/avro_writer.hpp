#pragma once
// An Apache Avro object container file without compression: "Obj" 0x01, a metadata map holding only
// "avro.schema", a 16-byte sync marker, then one data block per chunk of the frame (avro_block_rows rows, the
// last one fewer).
// The schema is one record named "Row" with a field per column, each a union of null and the column's type;
// nested structs are records named "Row_1", "Row_2"... An empty column name is written as "column_<n>".
// Types: Boolean boolean; Int8 to Int32, UInt8, UInt16 int; Int64, UInt32 long; UInt64, Int128, UInt128 and
// Decimal the decimal logical type over bytes; floats float or double; text and categories string; Binary bytes;
// Date date; Datetime (local-)timestamp-millis/-micros/-nanos by unit, "local" when it has no zone; Time
// time-micros; Duration long microseconds; List and Array array; Struct record; Null null.

#include <cstddef>

#include "engine/frame.hpp"
#include "util/error.hpp"
#include "writers/export_target.hpp"

namespace velmor::writers {

inline constexpr std::size_t avro_block_rows = 122880;

// A block is written once it holds `block_rows` rows or more, at the end of one of the engine's row batches; tests
// pass fewer rows than the default to see several blocks of a small frame.
Status write_avro(ExportTarget target, const engine::Frame& frame, std::size_t block_rows = avro_block_rows);

}  // namespace velmor::writers
