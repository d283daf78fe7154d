// Parquet, Arrow IPC and Avro: each reads its whole input into one frame through the engine (JSON and JSON Lines
// are in json_reader.cpp). Avro is decoded by our own reader into Arrow batches, which the engine takes over like those
// of an IPC file.

#include "arrow/ipc.hpp"
#include "engine/arrow_bridge.hpp"
#include "engine/file_scan.hpp"
#include "readers/avro_decode.hpp"
#include "readers/parquet_footer.hpp"
#include "readers/reader.hpp"
#include "readers/reader_input.hpp"

namespace velmor::readers {

namespace {

// Hands decoded Arrow batches to the engine.
Result<engine::Frame> frame_of(Result<arrow::IpcTable> table) {
  if (!table.ok()) return std::move(table).error();
  ArrowArrayStream stream;
  arrow::export_stream(std::move(*table), &stream);
  return engine::import_arrow_stream(&stream);
}

// The types the footer gives where the engine reads them otherwise. Nanosecond instants are shown to the engine
// as naive (it would read them in microseconds), and keep UTC as their zone.
Result<engine::Frame> scan_parquet(const OpenedInput& in, std::optional<std::size_t> max_rows) {
  auto footer = read_parquet_footer(in.source());
  if (!footer) return engine::scan_parquet(in.source(), in.label(), max_rows);
  if (footer->old_lz4)
    return Error::format(
        "{}: its pages are compressed with Parquet's first LZ4 codec, which zv does not read (the format gave it up "
        "for LZ4_RAW); write the file again with LZ4_RAW, ZSTD or Snappy",
        in.label());
  std::vector<std::optional<engine::DataType>> kept;
  for (const auto& c : footer->columns) {
    if (c.null_type)
      kept.emplace_back(engine::TypeId::Null);
    else if (c.unit)
      kept.push_back(engine::DataType::datetime(*c.unit, c.utc ? std::optional<std::string>("UTC") : std::nullopt));
    else
      kept.emplace_back();
  }
  auto source =
      footer->utc_nanosecond_flags.empty() ? in.source() : in.source().with_replaced(footer->utc_nanosecond_flags);
  return engine::scan_parquet(source, in.label(), max_rows, kept);
}

}  // namespace

Result<NamedFrames> ParquetToDataFrame::read(ReaderInput input) const {
  return read_single(input, [&](const OpenedInput& in) { return scan_parquet(in, max_rows); });
}

Result<NamedFrames> ArrowIpcToDataFrame::read(ReaderInput input) const {
  return read_single(input, [&](const OpenedInput& in) -> Result<engine::Frame> {
    arrow::ReadOptions options;
    if (max_rows) options.max_rows = *max_rows;
    Result<arrow::IpcTable> table = arrow::IpcTable{};
    if (in.fd() >= 0) {
      table = arrow::read_ipc_file(in.fd(), options);
    } else {
      auto bytes = *in.bytes();
      auto data = std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      table = arrow::read_ipc_file(arrow::Bytes{data, in.keep_alive()}, options);
    }
    return frame_of(std::move(table));
  });
}

Result<NamedFrames> AvroToDataFrame::read(ReaderInput input) const {
  return read_single(input, [&](const OpenedInput& in) {
    std::optional<std::uint64_t> limit;
    if (max_rows) limit = *max_rows;
    return frame_of(avro::read_container(in.source(), in.bytes(), limit));
  });
}

}  // namespace velmor::readers
