/*
 * Writes a frame as an Arrow file, handing record batches to the IPC writer and its bytes to the
 * export's output. A frame with columns is exported as an Arrow C stream and pulled batch by
 * batch; one without columns gets hand-built batches that carry just a row count. Both paths use
 * the same options and close with finish(), and a failing step ends the export with its error.
 */
#include "writers/arrow_ipc_writer.hpp"

#include <algorithm>

#include "arrow/ipc.hpp"
#include "engine/arrow_bridge.hpp"

namespace velmor::writers {

namespace {

constexpr std::size_t CHUNK_ROWS = 122880;

// The Arrow writer's pieces go to the export's output one by one.
class OutputSink final : public arrow::Sink {
public:
  // Keeps a reference, so the byte sink must outlive this object.
  explicit OutputSink(engine::ByteSink& out) : out_(out) {}
  Status write(std::span<const std::span<const uint8_t>> pieces) override {
    for (auto piece : pieces)
      VELMOR_TRY(out_.write(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size())));
    return ok_status();
  }

private:
  engine::ByteSink& out_;
};

arrow::WriteOptions file_options() {
  arrow::WriteOptions options;
  options.format = arrow::IpcFormat::File;
  options.compression = arrow::Compression::None;
  options.text_as_view = true;
  return options;
}

std::string stream_error(ArrowArrayStream& stream, int code) {
  // The callback may be absent and its text null or empty; the code number then stands in for a
  // message.
  const char* text = stream.get_last_error ? stream.get_last_error(&stream) : nullptr;
  return text && *text ? text : "reading the table for the Arrow file failed (code " + std::to_string(code) + ")";
}

Status write_columns(arrow::Sink& sink, const engine::Frame& frame) {
  ArrowArrayStream raw{};
  VELMOR_TRY(engine::export_arrow_stream(frame, &raw, CHUNK_ROWS));
  arrow::OwnedStream stream(&raw);
  ArrowSchema raw_schema{};
  if (int rc = stream->get_schema(stream.get(), &raw_schema); rc != 0) return Error(stream_error(*stream.get(), rc));
  arrow::OwnedSchema schema(&raw_schema);
  auto writer = arrow::IpcWriter::open(sink, *schema.get(), file_options());
  if (!writer.ok()) return std::move(writer).error();
  for (;;) {
    ArrowArray raw_batch{};
    if (int rc = stream->get_next(stream.get(), &raw_batch); rc != 0) return Error(stream_error(*stream.get(), rc));
    // The C stream interface marks its end by success with a released array, so a null release is
    // the end and not an error.
    if (!raw_batch.release) break;
    arrow::OwnedArray batch(&raw_batch);
    if (batch->length > 0) VELMOR_TRY((*writer)->write_batch(*batch.get()));
  }
  return (*writer)->finish();
}

// A frame without columns has rows all the same: a schema of no fields and batches of no children.
Status write_no_columns(arrow::Sink& sink, const engine::Frame& frame) {
  ArrowSchema schema{};
  schema.format = "+s";
  schema.name = "";
  auto writer = arrow::IpcWriter::open(sink, schema, file_options());
  if (!writer.ok()) return std::move(writer).error();
  // A struct array has one buffer, its validity bitmap, which may be null when no row is null.
  const void* buffers[1] = {nullptr};
  // 250,000 rows become batches of 122,880, 122,880 and 4,240; zero rows leave a file with a
  // schema and no batches.
  for (std::size_t at = 0; at < frame.height(); at += CHUNK_ROWS) {
    ArrowArray batch{};
    batch.length = static_cast<int64_t>(std::min(CHUNK_ROWS, frame.height() - at));
    batch.n_buffers = 1;
    batch.buffers = buffers;
    VELMOR_TRY((*writer)->write_batch(batch));
  }
  return (*writer)->finish();
}

}  // namespace

Status write_arrow_ipc(ExportTarget target, const engine::Frame& frame) {
  return export_to(std::move(target), [&](engine::ByteSink& out) -> Status {
    OutputSink sink(out);
    return frame.width() == 0 ? write_no_columns(sink, frame) : write_columns(sink, frame);
  });
}

}  // namespace velmor::writers
