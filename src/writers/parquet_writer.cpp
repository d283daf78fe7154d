#include "writers/parquet_writer.hpp"

#include "engine/parquet_export.hpp"
#include "util/json_text.hpp"
#include "writers/cell_text.hpp"

namespace velmor::writers {

namespace {

// Columns that go as text name their own type here, so that a reader can tell "Int128" digits from any text; so do
// zoned datetimes outside microseconds, which the engine writes as their UTC counts without the zone.
constexpr const char* ORIGINAL_TYPES_KEY = "velmor.original_types";

bool written_without_its_zone(const engine::DataType& t) {
  return t.id() == engine::TypeId::Datetime && t.time_zone() && t.time_unit() != engine::TimeUnit::Microseconds;
}

}  // namespace

Status write_parquet(ExportTarget target, const engine::Frame& frame) {
  if (frame.width() == 0) return Error("a table without columns cannot be written as Parquet");
  engine::ParquetWriteOptions options;
  options.compression = engine::ParquetCompression::Zstd;
  options.row_group_rows = 262144;
  for (std::size_t c = 0; c < frame.width(); ++c)
    options.column_names.push_back(nonempty_column_name(frame.schema()[c].name, c));
  auto inexact = engine::parquet_inexact_columns(frame);
  if (!inexact.ok()) return std::move(inexact).error();
  options.as_text = *inexact;
  std::string original_types;
  for (std::size_t c = 0; c < frame.width(); ++c) {
    if (!options.as_text[c] && !written_without_its_zone(frame.schema()[c].dtype)) continue;
    original_types += original_types.empty() ? "{" : ",";
    append_json_string(original_types, options.column_names[c]);
    original_types += ':';
    append_json_string(original_types, frame.schema()[c].dtype.name());
  }
  if (!original_types.empty()) options.key_value_metadata.emplace_back(ORIGINAL_TYPES_KEY, original_types + "}");
  return export_to(std::move(target),
                   [&](engine::ByteSink& out) -> Status { return engine::write_parquet(frame, out, options); });
}

}  // namespace velmor::writers
