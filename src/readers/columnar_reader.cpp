// Parquet, Arrow IPC and Avro: each reads its whole input into one frame through the engine (JSON and JSON Lines
// are in json_reader.cpp). Avro is decoded by our own reader into Arrow batches, which the engine takes over like those
// of an IPC file.

#include "arrow/ipc.hpp"
#include "engine/arrow_bridge.hpp"
#include "engine/file_scan.hpp"
#include "readers/avro_decode.hpp"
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

}  // namespace

Result<NamedFrames> ParquetToDataFrame::read(ReaderInput input) const {
  return read_single(input, [&](const OpenedInput& in) { return engine::scan_parquet(in.source(), in.label(), max_rows); });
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
