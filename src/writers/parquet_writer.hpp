#pragma once
// Apache Parquet through the engine's writer: zstd compression at its default level, row groups of 262,144 rows,
// minimum, maximum and null count per column chunk, columns encoded in parallel, no metadata of our own.
// An empty column name is written as "column_<n>" (n from 1), as Parquet readers need one; 128-bit integers as
// DECIMAL(38, 0) (see engine/parquet_export.hpp); a frame without columns cannot be written.

#include "engine/frame.hpp"
#include "util/error.hpp"
#include "writers/export_target.hpp"

namespace velmor::writers {

Status write_parquet(ExportTarget target, const engine::Frame& frame);

}  // namespace velmor::writers
