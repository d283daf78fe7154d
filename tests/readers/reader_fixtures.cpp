#include "reader_fixtures.hpp"

#include <duckdb.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "arrow/ipc.hpp"
#include "engine/arrow_bridge.hpp"
#include "engine/sql_context.hpp"

namespace velmor::readers::testing {

TempFolder::TempFolder() {
  char pattern[] = "/tmp/velmor-readers-XXXXXX";
  EXPECT_NE(::mkdtemp(pattern), nullptr);
  root_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void duckdb_sql(const std::string& sql) {
  static duckdb_database db = [] {
    duckdb_database d;
    EXPECT_EQ(duckdb_open(nullptr, &d), DuckDBSuccess);
    return d;
  }();
  duckdb_connection con;
  ASSERT_EQ(duckdb_connect(db, &con), DuckDBSuccess);
  duckdb_result result;
  if (duckdb_query(con, sql.c_str(), &result) == DuckDBError) ADD_FAILURE() << duckdb_result_error(&result) << "\n" << sql;
  duckdb_destroy_result(&result);
  duckdb_disconnect(&con);
}

void make_avro(const std::string& spec_json, const std::string& out_path) {
  std::string spec = out_path + ".spec.json";
  write_bytes(spec, spec_json);
  std::string command = "/usr/bin/python3 '" VELMOR_READER_SCRIPTS "/make_avro.py' '" + spec + "' '" + out_path + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void make_arrow(const std::string& select_sql, const std::string& out_path, const std::string& compression,
                bool stream) {
  engine::SqlContext context;
  auto frame = context.query(select_sql);
  ASSERT_TRUE(frame.ok()) << frame.error().message();
  ArrowArrayStream source;
  ASSERT_TRUE(engine::export_arrow_stream(*frame, &source, 3).ok());
  arrow::OwnedStream owned(&source);
  ArrowSchema schema;
  ASSERT_EQ(owned->get_schema(owned.get(), &schema), 0);
  arrow::OwnedSchema owned_schema(&schema);
  std::vector<arrow::OwnedArray> batches;
  for (;;) {
    ArrowArray array;
    ASSERT_EQ(owned->get_next(owned.get(), &array), 0);
    if (!array.release) break;
    batches.emplace_back(&array);
  }
  std::vector<const ArrowArray*> pointers;
  for (auto& b : batches) pointers.push_back(b.get());
  arrow::WriteOptions options;
  options.format = stream ? arrow::IpcFormat::Stream : arrow::IpcFormat::File;
  if (compression == "lz4") options.compression = arrow::Compression::Lz4Frame;
  if (compression == "zstd") options.compression = arrow::Compression::Zstd;
  int fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  arrow::FdSink sink(fd);
  auto written = arrow::write_ipc(sink, *owned_schema.get(), pointers, options);
  ::close(fd);
  ASSERT_TRUE(written.ok()) << written.error().message();
}

struct PipeInput::Writer {
  std::thread thread;
};

PipeInput::PipeInput(std::string bytes) : writer_(new Writer) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  read_fd_ = fds[0];
  path_ = "/proc/self/fd/" + std::to_string(read_fd_);
  int write_fd = fds[1];
  writer_->thread = std::thread([write_fd, bytes = std::move(bytes)] {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(write_fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(write_fd);
  });
}

PipeInput::~PipeInput() {
  ::close(read_fd_);  // a writer still blocked gets EPIPE
  writer_->thread.join();
  delete writer_;
}

std::string cell_text(const engine::Value& v) {
  if (v.is_null()) return "~";
  const auto& p = v.payload();
  if (auto b = std::get_if<bool>(&p)) return *b ? "true" : "false";
  if (auto i = std::get_if<std::int64_t>(&p)) return std::to_string(*i);
  if (auto u = std::get_if<std::uint64_t>(&p)) {
    const auto& dtype = v.dtype();
    if (dtype.id() == engine::TypeId::Enum && *u < dtype.categories().size()) return dtype.categories()[*u];
    return std::to_string(*u);
  }
  if (auto d = std::get_if<double>(&p)) return fmt::format("{}", *d);
  if (auto s = std::get_if<std::string>(&p)) return *s;
  if (auto w = std::get_if<engine::Wide>(&p)) {
    auto value = static_cast<__int128>((static_cast<unsigned __int128>(w->hi) << 64) | w->lo);
    bool negative = value < 0;
    auto magnitude = negative ? -static_cast<unsigned __int128>(value) : static_cast<unsigned __int128>(value);
    std::string digits;
    do {
      digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
      magnitude /= 10;
    } while (magnitude != 0);
    return (negative ? "-" : "") + digits;
  }
  const auto& children = v.children();
  std::string out = v.dtype().id() == engine::TypeId::Struct ? "{" : "[";
  for (std::size_t i = 0; i < children.size(); ++i) out += (i ? ", " : "") + cell_text(children[i]);
  return out + (v.dtype().id() == engine::TypeId::Struct ? "}" : "]");
}

std::vector<std::vector<std::string>> cells(const engine::Frame& frame) {
  std::vector<std::vector<std::string>> out;
  auto rows = frame.row_window(0, frame.height());
  EXPECT_TRUE(rows.ok()) << (rows.ok() ? "" : rows.error().message());
  if (!rows.ok()) return out;
  for (const auto& row : *rows) {
    std::vector<std::string> line;
    for (const auto& v : row) line.push_back(cell_text(v));
    out.push_back(std::move(line));
  }
  return out;
}

std::vector<std::string> type_names(const engine::Frame& frame) {
  std::vector<std::string> out;
  for (const auto& c : frame.schema()) out.push_back(c.dtype.name());
  return out;
}

}  // namespace velmor::readers::testing
