#include "writers/parquet_writer.hpp"

#include "engine/parquet_export.hpp"
#include "writers/cell_text.hpp"

namespace velmor::writers {

Status write_parquet(ExportTarget target, const engine::Frame& frame) {
  if (frame.width() == 0) return Error("a table without columns cannot be written as Parquet");
  engine::ParquetWriteOptions options;
  options.compression = engine::ParquetCompression::Zstd;
  options.row_group_rows = 262144;
  for (std::size_t c = 0; c < frame.width(); ++c)
    options.column_names.push_back(nonempty_column_name(frame.schema()[c].name, c));
  return export_to(std::move(target),
                   [&](engine::ByteSink& out) -> Status { return engine::write_parquet(frame, out, options); });
}

}  // namespace velmor::writers
