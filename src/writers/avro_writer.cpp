/*
 * Encodes a frame as an Avro container file and streams it to an export target. The schema text
 * and the row encoder are prepared first; then the header goes out, and batches of encoded rows
 * pass through a buffer that groups them into blocks. One sync marker, drawn per export, is shared
 * by the header and the blocks. The closing flush writes the rows still buffered, so it must
 * follow the last batch.
 */
#include "writers/avro_writer.hpp"

#include <cstring>
#include <random>

#include "engine/row_batches.hpp"
#include "writers/avro_encoding.hpp"
#include "writers/cell_text.hpp"

namespace velmor::writers {

namespace {

std::string header(const std::string& schema, const std::string& sync) {
  std::string out("Obj\x01", 4);
  avro::append_long(out, 1);  // one map block of one entry
  avro::append_bytes(out, "avro.schema");
  avro::append_bytes(out, schema);
  // A count of zero ends the metadata map. The marker follows raw, without a length, because its
  // size is fixed.
  avro::append_long(out, 0);
  out += sync;
  return out;
}

std::string sync_marker() {
  std::random_device device;
  std::string out;
  while (out.size() < 16) {
    // Each draw yields four bytes, lowest first, so four draws fill the marker.
    auto word = device();
    for (int i = 0; i < 4 && out.size() < 16; ++i) out.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
  }
  return out;
}

// Rows gathered until a block is full; each block is written whole, since it starts with its byte size.
class BlockWriter {
public:
  BlockWriter(engine::ByteSink& out, std::string sync, std::size_t block_rows)
      : out_(out), sync_(std::move(sync)), block_rows_(block_rows) {}

  Status add(engine::FormattedBatch& batch) {
    rows_ += batch.rows;
    data_ += batch.text;
    // Batches are not split: with a limit of 100 and batches of 60 rows, the second one brings the
    // count to 120 and a block of 120 goes out.
    return rows_ >= block_rows_ ? flush() : ok_status();
  }

  Status flush() {
    // Nothing buffered writes nothing, so the final flush adds no empty block when the last batch
    // has just filled one.
    if (rows_ == 0) return ok_status();
    std::string head;
    avro::append_long(head, static_cast<std::int64_t>(rows_));
    avro::append_long(head, static_cast<std::int64_t>(data_.size()));
    VELMOR_TRY(out_.write(head));
    VELMOR_TRY(out_.write(data_));
    VELMOR_TRY(out_.write(sync_));
    rows_ = 0;
    data_.clear();
    return ok_status();
  }

private:
  engine::ByteSink& out_;
  std::string sync_;
  std::size_t block_rows_;
  std::size_t rows_ = 0;
  std::string data_;
};

}  // namespace

Status write_avro(ExportTarget target, const engine::Frame& frame, std::size_t block_rows) {
  std::vector<std::string> names;
  for (std::size_t c = 0; c < frame.width(); ++c) names.push_back(nonempty_column_name(frame.schema()[c].name, c));
  std::string schema = avro::record_schema(frame.schema(), names);
  avro::RowEncoder encoder(frame.schema());
  return export_to(std::move(target), [&](engine::ByteSink& out) -> Status {
    std::string sync = sync_marker();
    VELMOR_TRY(out.write(header(schema, sync)));
    BlockWriter blocks(out, sync, block_rows);
    VELMOR_TRY(engine::format_row_batches(
        frame,
        [&](const engine::RowBatch& batch, std::string& text) {
          encoder.append_rows(text, batch);
          return ok_status();
        },
        [&](engine::FormattedBatch& batch) { return blocks.add(batch); }));
    return blocks.flush();
  });
}

}  // namespace velmor::writers
