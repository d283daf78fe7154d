#pragma once
// Shared pieces of the writer tests: frames from SQL, a scratch folder, file contents and independent readers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/sql_context.hpp"
#include "engine/value_text.hpp"
#include "readers/reader.hpp"
#include "support/case_printer.hpp"
#include "support/shell.hpp"
#include "support/value_printing.hpp"
#include "writers/export_target.hpp"

namespace velmor::writers::testing_support {

inline engine::Frame query(const std::string& sql) {
  engine::SqlContext context;
  auto frame = context.query(sql);
  EXPECT_TRUE(frame.ok()) << sql << ": " << (frame.ok() ? "" : frame.error().message());
  return frame.ok() ? *frame : engine::Frame();
}

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

using ::velmor::testing_support::run;
using ::velmor::testing_support::Shell;
using ::velmor::testing_support::shell_quote;

// Debian's own interpreter, which has the csv, json and avro modules the cross-checks use.
inline Shell python(const std::string& script, const std::string& args) {
  return run("/usr/bin/python3 " + shell_quote(std::string(VELMOR_WRITER_SCRIPTS) + "/" + script) + " " + args);
}

// What one of our readers reads back from a file that should hold one table: its one frame, or an empty one
// after a failed expectation.
template <typename Reader>
engine::Frame read_back(const Reader& reader, const std::filesystem::path& path) {
  auto read = reader.read(readers::input::File{path.string()});
  EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().message());
  if (!read.ok()) return engine::Frame();
  EXPECT_EQ(read->size(), 1u);
  return read->empty() ? engine::Frame() : (*read)[0].second;
}

inline std::vector<std::vector<engine::Value>> all_rows(const engine::Frame& frame) {
  auto rows = frame.row_window(0, frame.height());
  EXPECT_TRUE(rows.ok());
  return rows.ok() ? *rows : std::vector<std::vector<engine::Value>>{};
}

// One value of a table of cases: the SQL of it and how a writer writes it.
struct ValueCase {
  const char* name;
  std::string expression;
  std::string written;
};

using velmor::testing_support::PrintTo;

// Test names from the cases' names.
inline std::string case_name(const ::testing::TestParamInfo<ValueCase>& info) { return info.param.name; }

// A fresh folder per test, removed afterwards.
class ScratchFolder : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmor-writers-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path path(const std::string& name) const { return dir_ / name; }
  ExportTarget file(const std::string& name) const { return ExportTarget::file(path(name)); }
  // The names in the folder, to show that nothing was left behind.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path dir_;
};

}  // namespace velmor::writers::testing_support
