/*
 * Makes the input files for the reader tests and turns the frames read back into plain text for
 * comparison. Tests write files into a TempFolder or feed bytes through a PipeInput, run a reader,
 * take its result with only_frame and compare the output of cells and type_names. Failures inside
 * the helpers are reported to the running test through gtest.
 */
#include "reader_fixtures.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "fixture_writing.hpp"

namespace velmor::readers::testing {

TempFolder::TempFolder() {
  char pattern[] = "/tmp/velmor-readers-XXXXXX";
  // mkdtemp creates the folder and writes its real name over the X characters, so pattern must be
  // a writable array and is copied to root_ afterwards.
  EXPECT_NE(::mkdtemp(pattern), nullptr);
  root_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The overload with an error code reports a failed removal through ec, which is ignored here,
  // instead of throwing out of the destructor.
  std::filesystem::remove_all(root_, ec);
}

void write_bytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void duckdb_sql(const std::string& sql) {
  auto status = run_duckdb_sql(sql);
  EXPECT_TRUE(status.ok()) << (status.ok() ? "" : status.error().message()) << "\n" << sql;
}

void make_avro(const std::string& spec_json, const std::string& out_path) {
  std::string spec = out_path + ".spec.json";
  write_bytes(spec, spec_json);
  std::string command = "/usr/bin/python3 '" VELMOR_READER_SCRIPTS "/make_avro.py' '" + spec + "' '" + out_path + "'";
  // A failed ASSERT leaves this function only; the calling test goes on unless it checks for the
  // failure itself.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void make_arrow(const std::string& select_sql, const std::string& out_path, const std::string& compression,
                bool stream) {
  auto status = write_arrow(select_sql, out_path, compression, stream);
  ASSERT_TRUE(status.ok()) << status.error().message();
}

struct PipeInput::Writer {
  std::thread thread;
};

// A pipe holds a limited amount, so writing large input here would block before anyone could read.
// A thread does the writing instead, and closing its end when done is what gives the reader the
// end of the input.
PipeInput::PipeInput(std::string bytes) : writer_(new Writer) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  read_fd_ = fds[0];
  path_ = "/proc/self/fd/" + std::to_string(read_fd_);
  int write_fd = fds[1];
  writer_->thread = std::thread([write_fd, bytes = std::move(bytes)] {
    std::size_t done = 0;
    // One write may take just a part of the bytes; the loop goes on from there and gives up on an
    // error.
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
  // The join must come after the close above: a writer waiting on a full pipe would otherwise
  // never finish.
  writer_->thread.join();
  delete writer_;
}

engine::Frame only_frame(const Result<std::vector<std::pair<std::string, engine::Frame>>>& read) {
  EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().message());
  if (!read.ok()) return {};
  EXPECT_EQ(read->size(), 1u);
  return read->empty() ? engine::Frame() : read->front().second;
}

std::string cell_text(const engine::Value& v) {
  if (v.is_null()) return "~";
  const auto& p = v.payload();
  if (auto b = std::get_if<bool>(&p)) return *b ? "true" : "false";
  if (auto i = std::get_if<std::int64_t>(&p)) return std::to_string(*i);
  if (auto u = std::get_if<std::uint64_t>(&p)) {
    const auto& dtype = v.dtype();
    // An enum cell holds an index into the categories of its type; an index outside them is
    // printed as a number.
    if (dtype.id() == engine::TypeId::Enum && *u < dtype.categories().size()) return dtype.categories()[*u];
    return std::to_string(*u);
  }
  if (auto d = std::get_if<double>(&p)) return fmt::format("{}", *d);
  if (auto s = std::get_if<std::string>(&p)) return *s;
  if (auto w = std::get_if<engine::Wide>(&p)) {
    // Joins two 64-bit halves into one signed number: with all bits set in both, the result is -1.
    // No decimal point is put in.
    auto value = static_cast<__int128>((static_cast<unsigned __int128>(w->hi) << 64) | w->lo);
    bool negative = value < 0;
    // Negating after the cast to unsigned also works for the lowest 128-bit value, which has no
    // positive counterpart.
    auto magnitude = negative ? -static_cast<unsigned __int128>(value) : static_cast<unsigned __int128>(value);
    std::string digits;
    // Digits come out last one first and are put in front; the loop runs at least once, so zero
    // gives 0.
    do {
      digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
      magnitude /= 10;
    } while (magnitude != 0);
    return (negative ? "-" : "") + digits;
  }
  // What is left are nested values, whose children are printed by the same function.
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
