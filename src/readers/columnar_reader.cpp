// Parquet, JSON, JSON Lines, Arrow IPC and Avro: each reads its whole input into one frame through the engine.
// Avro is decoded by our own reader into Arrow batches, which the engine takes over like those of an IPC file.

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

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view skip_space(std::string_view s) {
  while (!s.empty() && is_json_space(s.front())) s.remove_prefix(1);
  return s;
}

// `text` starts with "[".
bool is_empty_array(std::string_view text) {
  text = skip_space(text.substr(1));
  return text.starts_with(']') && skip_space(text.substr(1)).empty();
}

// The checks made before the engine sees JSON, and the layout its first character asks for.
Result<engine::Frame> read_json(const OpenedInput& in, bool lines, bool ignore_errors,
                                std::optional<std::size_t> max_rows) {
  if (ignore_errors && !lines) return Error("'ignore_errors' only supported in ndjson");
  constexpr std::size_t HEAD = 4096;
  auto head = in.head(HEAD);
  if (!head.ok()) return std::move(head).error();
  std::string_view text = *head;
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return Error("utf-16 not supported");
  if (auto kind = compression_of(text))
    return Error::format("the input is {}-compressed data, which the JSON reader does not decompress", *kind);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string_view rest = skip_space(text);
  bool whole = in.size() <= HEAD;
  if (rest.empty() && whole) {
    return Error(lines ? "cannot infer types from an empty JSON Lines input: there is no record"
                       : "the JSON input is empty: there is no value");
  }
  engine::JsonScanOptions options;
  options.ignore_errors = ignore_errors;
  options.max_rows = max_rows;
  if (lines) {
    options.layout = engine::JsonLayout::Lines;
  } else if (!rest.empty() && rest.front() == '{') {
    options.layout = engine::JsonLayout::Value;
  } else if (!rest.empty() && rest.front() == '[') {
    if (whole && is_empty_array(rest)) return engine::Frame();  // no columns, no rows
    options.layout = engine::JsonLayout::Array;
  } else if (!rest.empty()) {
    return Error("can only deserialize json objects");
  }
  return engine::scan_json(in.source(), in.label(), options);
}

}  // namespace

Result<NamedFrames> ParquetToDataFrame::read(ReaderInput input) const {
  return read_single(input, [&](const OpenedInput& in) { return engine::scan_parquet(in.source(), in.label(), max_rows); });
}

Result<NamedFrames> JsonToDataFrame::read(ReaderInput input) const {
  return read_single(input, [&](const OpenedInput& in) { return read_json(in, false, ignore_errors, max_rows); });
}

Result<NamedFrames> JsonLineToDataFrame::read(ReaderInput input) const {
  return read_single(input, [&](const OpenedInput& in) { return read_json(in, true, ignore_errors, max_rows); });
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
