#pragma once
// Fixtures of the reader tests, each written by something other than our readers: Parquet and JSON by a
// DuckDB database of its own (through DuckDB's C interface), Avro by python3-avro, Arrow IPC by our writer.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/frame.hpp"
#include "util/error.hpp"

namespace velmor::readers::testing {

// A fresh folder, removed with the object.
class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string path(const std::string& name) const { return (root_ / name).string(); }
  const std::filesystem::path& root() const { return root_; }

private:
  std::filesystem::path root_;
};

void write_bytes(const std::string& path, const std::string& bytes);
std::string read_bytes(const std::string& path);

// Runs SQL in a DuckDB database of its own (not the engine's); fails the test on an error.
void duckdb_sql(const std::string& sql);

// Writes an Avro file from a JSON spec (see scripts/make_avro.py); fails the test when the writer fails.
void make_avro(const std::string& spec_json, const std::string& out_path);

// An Arrow IPC file of the rows of a query (our engine and our IPC writer: the system's own export).
// compression: "", "lz4" or "zstd"; stream: the stream format instead of the file format.
void make_arrow(const std::string& select_sql, const std::string& out_path, const std::string& compression = "",
                bool stream = false);

// A path that reads as a pipe holding `bytes` (the in-memory road, like standard input); one read only.
class PipeInput {
public:
  explicit PipeInput(std::string bytes);
  ~PipeInput();
  PipeInput(const PipeInput&) = delete;
  PipeInput& operator=(const PipeInput&) = delete;
  const std::string& path() const { return path_; }

private:
  int read_fd_ = -1;
  std::string path_;
  struct Writer;
  Writer* writer_;
};

// The one frame of a successful read (an empty frame, and a failed expectation, otherwise).
engine::Frame only_frame(const Result<std::vector<std::pair<std::string, engine::Frame>>>& read);

// Every cell as text: "~" for null, numbers in decimal, texts as they are, lists "[a, b]", structs "{a, b}".
std::string cell_text(const engine::Value& v);
std::vector<std::vector<std::string>> cells(const engine::Frame& frame);
std::vector<std::string> type_names(const engine::Frame& frame);

}  // namespace velmor::readers::testing
