// The columnar and JSON readers against files that independent tools write: every cell as the tool reads it back,
// and every type as the file holds it (time units and zones, null columns).

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "reader_fixtures.hpp"
#include "readers/reader.hpp"
#include "support/shell.hpp"

namespace velmor::readers {
namespace {

using testing::cells;
using testing::only_frame;
using testing::type_names;
using Rows = std::vector<std::vector<std::string>>;

// Cells of our frame, binary values as x and their hexadecimal digits, as the tools write them.
Rows comparable_cells(const engine::Frame& frame) {
  Rows rows = cells(frame);
  for (std::size_t c = 0; c < frame.width(); ++c) {
    if (frame.schema()[c].dtype.id() != engine::TypeId::Binary) continue;
    for (auto& row : rows) {
      // The null mark "~" is no value: turned into digits it would read x7e and no longer match
      // the tool's null.
      if (row[c] == "~") continue;
      std::string hex = "x";
      // Bytes are taken unsigned so that 0xff gives ff and not a negative number, and two digits
      // keep leading zeros: the bytes 01 ab become x01ab. An empty value becomes a bare x, still
      // distinct from null.
      for (unsigned char b : row[c]) hex += fmt::format("{:02x}", b);
      row[c] = hex;
    }
  }
  return rows;
}

// The tests share one order of steps: a script writes files into folder_ with its make command,
// our reader reads them, and the same script reads them with its cells command and prints the rows
// as JSON. The expected cells thus come from the tool at run time, and only the expected types
// stand in the tests. gtest builds a new fixture for each test.
class CrossCheck : public ::testing::Test {
protected:
  void SetUp() override {
    // tools_ keeps the folder of the last package, and node() passes that one folder to the
    // scripts, so the four packages have to be installed in the same place.
    for (const char* package : {"apache-arrow", "hyparquet", "hyparquet-writer", "hyparquet-compressors"}) {
      auto tool = testing_support::node_test_tool(package);
      // A fatal failure in SetUp keeps gtest from running the test body, so a missing tool fails
      // the test with its own message.
      ASSERT_TRUE(tool.missing.empty()) << tool.missing;
      tools_ = tool.dir;
    }
  }

  // Runs a tool's command, which must succeed; its output, when asked for, is JSON.
  nlohmann::json run(const std::string& command, bool output = true) {
    auto r = testing_support::run(command);
    EXPECT_EQ(r.status, 0) << command << "\n" << r.out;
    // A command run only for its files and a failed one both give a null JSON value. rows_of
    // throws on null, so a failed cells command cannot pass for a tool that read no rows.
    if (!output || r.status != 0) return {};
    return nlohmann::json::parse(r.out);
  }
  std::string node(const std::string& script, const std::string& args) {
    using testing_support::shell_quote;
    return "ARROWJS_DIR=" + shell_quote(tools_) + " TOOLS_DIR=" + shell_quote(tools_) + " node " + shell_quote(script) +
           " " + args;
  }
  static std::string python(const std::string& script, const std::string& args) {
    return "/usr/bin/python3 " + testing_support::shell_quote(script) + " " + args;
  }
  std::string path(const std::string& name) const { return folder_.path(name); }
  std::string dir() const { return testing_support::shell_quote(folder_.root().string()); }

  // Every cell must be a JSON string, numbers and nulls included: get() throws on any other kind.
  static Rows rows_of(const nlohmann::json& j) { return j.at("rows").get<Rows>(); }

  // The frame of a read holds the types given and, cell by cell, what the tool's command reads.
  void expect_as_read_by(const Result<NamedFrames>& read, const std::vector<std::string>& types,
                         const std::string& tool_cells) {
    auto frame = only_frame(read);
    // Cells are compared as text, which need not show the type, so the types are checked on their
    // own. EXPECT lets the cells be compared even when the types differ.
    EXPECT_EQ(type_names(frame), types) << tool_cells;
    EXPECT_EQ(comparable_cells(frame), rows_of(run(tool_cells))) << tool_cells;
  }

  testing::TempFolder folder_;
  std::string tools_;
};

TEST_F(CrossCheck, ArrowJsTimeUnitsZonesNullsAndDictionaries) {
  std::string script = std::string(VELMOR_ARROW_SCRIPTS) + "/arrowjs.mjs";
  // The files have to exist before the reads below. The false is there because this command's
  // output is not parsed.
  run(node(script, "make-typed " + dir()), false);
  // One list, in column order, serves all three files: compression must not change a type.
  const std::vector<std::string> types = {"Datetime(ns, Europe/Berlin)",
                                          "Datetime(ms)",
                                          "Datetime(ms, Asia/Tokyo)",
                                          "Datetime(ms)",
                                          "Datetime(ms, America/New_York)",
                                          "Datetime(us, UTC)",
                                          "Datetime(ns)",
                                          "Null",
                                          "String",
                                          "List(Datetime(ms, UTC))",
                                          "Int64"};
  for (const char* name : {"typed_plain.arrow", "typed_lz4.arrow", "typed_zstd.arrow"})
    expect_as_read_by(ArrowIpcToDataFrame{}.read(input::File{path(name)}), types, node(script, "cells " + path(name)));
}

TEST_F(CrossCheck, PythonAvroLogicalTypesUnionsAndCodecs) {
  std::string script = std::string(VELMOR_READER_SCRIPTS) + "/avro_cross.py";
  run(python(script, "make " + dir()), false);
  const std::vector<std::string> types = {"Datetime(ms, UTC)",
                                          "Datetime(us, UTC)",
                                          "Datetime(ms)",
                                          "Date",
                                          "Time",
                                          "Decimal(9, 2)",
                                          "Decimal(18, 0)",
                                          "String",
                                          "List(Struct(key: String, value: Int64))",
                                          "Binary",
                                          "Struct(int: Int32, string: String)",
                                          "List(String)",
                                          "Struct(at: Datetime(ms, UTC), f: Float64)"};
  // null is Avro's own name for blocks without compression, so the first file is typed_null.avro.
  for (const char* codec : {"null", "deflate", "snappy", "zstandard"}) {
    std::string name = path(std::string("typed_") + codec + ".avro");
    expect_as_read_by(AvroToDataFrame{}.read(input::File{name}), types, python(script, "cells " + name));
  }
}

TEST_F(CrossCheck, HyparquetTimestampUnitsAndTheNullType) {
  std::string script = std::string(VELMOR_READER_SCRIPTS) + "/parquet_cross.mjs";
  run(node(script, "make " + dir()), false);
  const std::vector<std::string> types = {"Datetime(ms, UTC)",
                                          "Datetime(ms)",
                                          "Datetime(us)",
                                          "Datetime(us, UTC)",
                                          "Datetime(ns, UTC)",
                                          "Datetime(ns)",
                                          "Null",
                                          "Int32",
                                          "String"};
  for (const char* name : {"typed_uncompressed.parquet", "typed_snappy.parquet"})
    expect_as_read_by(ParquetToDataFrame{}.read(input::File{path(name)}), types, node(script, "cells " + path(name)));
  // hyparquet reads the first LZ4 codec; the engine does not, and the reader says so before it tries.
  EXPECT_EQ(rows_of(run(node(script, "cells " + path("old_lz4.parquet")))).size(), 3u);
  // The tool has just read three rows from this file, so the refusal is about the codec and not
  // about a damaged file.
  auto r = ParquetToDataFrame{}.read(input::File{path("old_lz4.parquet")});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(),
            path("old_lz4.parquet") +
                ": its pages are compressed with Parquet's first LZ4 codec, which zv does not read "
                "(the format gave it up for LZ4_RAW); write the file again with LZ4_RAW, ZSTD or "
                "Snappy");
}

TEST_F(CrossCheck, PythonJsonAndJsonLines) {
  std::string script = std::string(VELMOR_READER_SCRIPTS) + "/json_cross.py";
  run(python(script, "make " + dir()), false);
  const std::vector<std::string> types = {
      "Int64", "Float64", "String", "Boolean", "String", "List(Int64)", "Struct(x: Int64, y: String)", "String"};
  auto lines = JsonLineToDataFrame{}.read(input::File{path("records.jsonl")});
  auto array = JsonToDataFrame{}.read(input::File{path("records.json")});
  expect_as_read_by(lines, types, python(script, "cells " + path("records.jsonl")));
  expect_as_read_by(array, types, python(script, "cells " + path("records.json")));
  // expect_as_read_by compares types and cells but no names, so the names are checked here, in
  // column order. Pointers avoid copying the two results into the list.
  for (const auto* r : {&lines, &array})
    EXPECT_EQ(only_frame(*r).column_names(),
              (std::vector<std::string>{"i", "f", "s", "b", "n", "l", "o", "\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87"}));
}

}  // namespace
}  // namespace velmor::readers
