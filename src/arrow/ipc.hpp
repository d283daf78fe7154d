#pragma once
// Arrow IPC: the file format (footer, random access) and the stream format, read and written from and to
// Arrow C data interface structs.
//
// Writing: a schema and record batches as the C data interface gives them (a struct schema whose children
// are the columns, and struct arrays of the same shape, as DuckDB's ArrowConverter produces). The caller
// keeps ownership of what it passes. Reading: every offset, length and buffer is checked against the input
// first, so a damaged file gives an Error; the result owns C structs that the caller may move out.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "arrow/c_data.hpp"
#include "arrow/owned.hpp"
#include "util/error.hpp"

namespace velmor::arrow {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// Where written bytes go. Each call hands over the pieces of one message in order.
class Sink {
public:
  virtual ~Sink() = default;
  virtual Status write(std::span<const std::span<const uint8_t>> pieces) = 0;
};

// Writes straight to an open file descriptor (writev, no buffering of its own). The descriptor stays open.
class FdSink final : public Sink {
public:
  explicit FdSink(int fd) : fd_(fd) {}
  Status write(std::span<const std::span<const uint8_t>> pieces) override;

private:
  int fd_;
};

// Appends to a byte vector.
class BytesSink final : public Sink {
public:
  explicit BytesSink(std::vector<uint8_t>& out) : out_(out) {}
  Status write(std::span<const std::span<const uint8_t>> pieces) override;

private:
  std::vector<uint8_t>& out_;
};

enum class IpcFormat { File, Stream };
enum class Compression { None, Lz4Frame, Zstd };

struct WriteOptions {
  IpcFormat format = IpcFormat::File;
  Compression compression = Compression::None;
  // Writes utf8 and large utf8 columns (nested ones too) in the string-view layout.
  bool text_as_view = false;
  // Added after the metadata the top-level schema carries.
  KeyValues schema_metadata;
};

// Writes one IPC file or stream, one record batch at a time.
class IpcWriter {
public:
  // Checks the schema and writes the file's magic and the schema message.
  static Result<std::unique_ptr<IpcWriter>> open(Sink& sink, const ArrowSchema& schema, WriteOptions options = {});
  virtual ~IpcWriter() = default;
  // `batch` is a struct array with one child per column of the schema.
  virtual Status write_batch(const ArrowArray& batch) = 0;
  // Writes the end-of-stream marker and, for a file, the footer. Nothing may be written after it.
  virtual Status finish() = 0;
};

Status write_ipc(Sink& sink, const ArrowSchema& schema, std::span<const ArrowArray* const> batches,
                 WriteOptions options = {});
Result<std::vector<uint8_t>> write_ipc_stream(const ArrowSchema& schema, std::span<const ArrowArray* const> batches,
                                              WriteOptions options = {});

// Input held in memory. With an owner the decoded arrays point into `data` and keep the owner alive;
// without one, the reader copies what it keeps.
struct Bytes {
  std::span<const uint8_t> data;
  std::shared_ptr<const void> owner;
};

struct ReadOptions {
  // Stops decoding once this many rows are read; the last batch is cut to fit.
  std::optional<uint64_t> max_rows;
  // Refuses text columns whose values are not UTF-8.
  bool validate_utf8 = true;
  // Refuses compressed record batches: input from another process must not expand beyond its own size.
  bool allow_compression = true;
};

// What a read yields: a struct schema (one child per column, the schema's metadata on it) and struct
// arrays, one per record batch kept.
struct IpcTable {
  OwnedSchema schema;
  std::vector<OwnedArray> batches;

  int64_t num_rows() const;
};

Result<IpcTable> read_ipc_file(Bytes input, ReadOptions options = {});
// Reads only the footer and the messages needed, with pread; the descriptor stays open.
Result<IpcTable> read_ipc_file(int fd, ReadOptions options = {});
Result<IpcTable> read_ipc_stream(Bytes input, ReadOptions options = {});

// Hands the table over as a C stream (the stream owns it; released through out->release).
void export_stream(IpcTable table, ArrowArrayStream* out);

}  // namespace velmor::arrow
