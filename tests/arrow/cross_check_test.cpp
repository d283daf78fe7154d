// Cross-checks against an independent implementation: the apache-arrow package for JavaScript, run with
// node, from the test tools that scripts/setup installs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "arrow_testing.hpp"
#include "every_type.hpp"
#include "support/case_printer.hpp"
#include "support/shell.hpp"

namespace velmor::arrow {
namespace {

using velmor::testing_support::PrintTo;
using namespace testing;
namespace fs = std::filesystem;

using testing_support::run;
using testing_support::Shell;

// Paths pass through here before they join a command line, so a space or quote in the temporary
// directory cannot split an argument.
std::string quote(const std::string& s) { return testing_support::shell_quote(s); }

// Gives each test a folder of its own to exchange files with node. The process id and the test
// name are both part of the folder's name, so test processes running side by side do not overwrite
// each other's files.
class CrossCheck : public ::testing::Test {
protected:
  void SetUp() override {
    auto tool = testing_support::node_test_tool("apache-arrow");
    // A fatal failure in SetUp makes gtest skip the test body, so without the tool a test fails
    // here with the reason instead of at its first node call.
    ASSERT_TRUE(tool.missing.empty()) << tool.missing;
    js_dir_ = tool.dir;
    // A parameterised test's name holds a slash before its index: one folder, so that TearDown removes all of it.
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '_');
    tmp_ = fs::temp_directory_path() / ("velmor-arrow-js-" + std::to_string(::getpid()) + "-" + test);
    fs::create_directories(tmp_);
  }
  void TearDown() override {
    // TearDown runs even when SetUp stopped early. tmp_ is then still empty, and there is no
    // folder to remove.
    if (!tmp_.empty()) fs::remove_all(tmp_);
  }

  // The variable assignment in front of the command sets ARROWJS_DIR for this one node process.
  // The arguments are appended as they are, so callers quote the paths in them themselves.
  Shell js(const std::string& args) {
    return run("ARROWJS_DIR=" + quote(js_dir_) + " node " + quote(std::string(VELMOR_ARROW_SCRIPTS) + "/arrowjs.mjs") +
               " " + args);
  }

  std::string path(const std::string& name) const { return (tmp_ / name).string(); }

  std::string js_dir_;
  fs::path tmp_;
};

// Writes the same batch twice, so a reader has to find two batches and the rows of b repeated
// once. The ASSERT leaves only this helper; the calling test goes on and then fails on the file it
// cannot use.
void write_to(const std::string& path, const Batch& b, WriteOptions o) {
  std::vector<uint8_t> bytes;
  BytesSink sink(bytes);
  const ArrowArray* batches[] = {b.array.get(), b.array.get()};
  auto status = write_ipc(sink, *b.schema.get(), batches, o);
  ASSERT_TRUE(status.ok()) << status.error().alternate();
  write_file(path, bytes);
}

// The bytes travel with a shared owner because the local vector handle is gone once this returns,
// while the table may still point into them.
Result<IpcTable> read_path(const std::string& path, bool file) {
  auto owner = std::make_shared<std::vector<uint8_t>>(read_file(path));
  Bytes in{*owner, owner};
  return file ? read_ipc_file(in) : read_ipc_stream(in);
}

// One way of writing the test data. The name becomes the suffix of the test's name, so it has to
// be unique and made of letters, digits and underscores.
struct JsMode {
  const char* name;
  IpcFormat format;
  Compression compression;
  bool text_as_view;
};

class JsReads : public CrossCheck, public ::testing::WithParamInterface<JsMode> {};

// apache-arrow reads every type we write, views included, with the values we wrote.
TEST_P(JsReads, WhatWeWrite) {
  Batch b = make_batch(every_type());
  WriteOptions o;
  o.format = GetParam().format;
  o.compression = GetParam().compression;
  o.text_as_view = GetParam().text_as_view;
  write_to(path("ours"), b, o);
  Shell r = js("describe " + quote(path("ours")));
  ASSERT_EQ(r.status, 0) << r.out;
  auto d = nlohmann::json::parse(r.out);
  // Four rows in the batch, written twice.
  EXPECT_EQ(d["rows"], 8);
  EXPECT_EQ(d["batches"], 2);
  // Looked up by name, so the checks below do not depend on the order of the columns.
  std::map<std::string, std::string> types;
  for (const auto& f : d["fields"]) types[f["name"]] = f["type"];
  const std::string text = GetParam().text_as_view ? "Utf8View" : "Utf8";
  EXPECT_EQ(types["utf8"], text);
  // With text_as_view, both offset widths turn into the same view type, and so does the text
  // inside structs, maps and dictionaries. The columns that were views already are the same in
  // either mode.
  EXPECT_EQ(types["large_utf8"], GetParam().text_as_view ? "Utf8View" : "LargeUtf8");
  EXPECT_EQ(types["utf8_view"], "Utf8View");
  EXPECT_EQ(types["binary_view"], "BinaryView");
  EXPECT_EQ(types["struct"], "Struct<{x:Int64, y:" + text + "}>");
  EXPECT_EQ(types["map"], "Map<{key:" + text + ", value:Int32}>");
  EXPECT_EQ(types["dict"], "Dictionary<Int8, " + text + ">");
  // Precision 38 and scale 2, from the format string "d:38,2".
  EXPECT_EQ(types["decimal128"], "Decimal[38e+2]");
  EXPECT_EQ(types["ts_us_paris"], "Timestamp<MICROSECOND, Europe/Paris>");
  using J = nlohmann::json;
  // Repeats the four expected rows for the second batch. It loops over the untouched copy, since
  // appending to the array being looped over would invalidate the iteration.
  auto twice = [](J four) {
    J all = four;
    for (auto& v : four) all.push_back(v);
    return all;
  };
  const auto& v = d["values"];
  EXPECT_EQ(v["i32"], twice(J::parse("[-2147483648, -1, null, 2147483647]")));
  // 64-bit integers are compared as strings: a JavaScript number is a double and cannot hold
  // 18446744073709551615 exactly.
  EXPECT_EQ(v["u64"], twice(J::parse(R"(["18446744073709551615", "1", null, "0"])")));
  EXPECT_EQ(v["f16"], twice(J::parse("[1, -2, null, 65504]")));
  EXPECT_EQ(v["bool"], twice(J::parse("[true, null, false, true]")));
  EXPECT_EQ(v["utf8"], twice(J::parse(R"(["a", null, "", "héllo wörld, longer than twelve"])")));
  EXPECT_EQ(v["large_utf8"], twice(J::parse(R"([null, "large", "", "ü"])")));
  EXPECT_EQ(v["utf8_view"],
            twice(J::parse(R"(["short", "a string of more than twelve bytes", null, "another long string here"])")));
  // Binary values arrive as an "x" followed by hex digits, so the two bytes ff fe give "xfffe" and
  // an empty value is a lone "x", distinct from null.
  EXPECT_EQ(v["binary_view"],
            twice(J::parse(R"([null, "xfffe", "x62696e61727920766965772074686174206973206c6f6e67", "x"])")));
  EXPECT_EQ(v["fixed_binary"], twice(J::parse(R"(["x616263", null, "x000001", "x78797a"])")));
  // The value is the unscaled integer, 12345 and not 123.45, and it comes with quotes of its own
  // inside the string. The large one is minus 2 to the power of 100, which needs more than 64
  // bits.
  EXPECT_EQ(v["decimal128"],
            twice(J::parse(R"(["\"12345\"", null, "\"-1267650600228229401496703205376\"", "\"0\""])")));
  EXPECT_EQ(v["list"], twice(J::parse("[[1, null], null, [], [3]]")));
  EXPECT_EQ(v["large_list"], twice(J::parse(R"([["a"], ["b"], null, [null, "dd"]])")));
  // The null row still takes up two child values, 3 and 4. They must not show, and the next row
  // must start at the fifth child.
  EXPECT_EQ(v["fixed_list"], twice(J::parse("[[1, 2], null, [null, 6], [7, 8]]")));
  EXPECT_EQ(v["struct"],
            twice(J::parse(R"([{"x": "1", "y": "p"}, {"x": "2", "y": "q"}, null, {"x": "4", "y": null}])")));
  EXPECT_EQ(v["map"], twice(J::parse(R"([{"k1": 10}, {}, null, {"k2": null, "k3": 30}])")));
  EXPECT_EQ(v["dict"], twice(J::parse(R"(["green", null, "red", "green"])")));
  // Null appears at two levels: the second row is a list that holds a null list, the last row is
  // itself null.
  EXPECT_EQ(v["list_of_lists"], twice(J::parse(R"([[["5", "6"]], [null], [], null])")));
  EXPECT_EQ(v["null"], twice(J::parse("[null, null, null, null]")));
}

// Not the full product of the options: each format, codec and text mode occurs at least once, and
// zstd is combined with views in a stream.
INSTANTIATE_TEST_SUITE_P(Modes, JsReads,
                         ::testing::Values(JsMode{"file", IpcFormat::File, Compression::None, false},
                                           JsMode{"stream", IpcFormat::Stream, Compression::None, false},
                                           JsMode{"file_as_view", IpcFormat::File, Compression::None, true},
                                           JsMode{"file_lz4", IpcFormat::File, Compression::Lz4Frame, false},
                                           JsMode{"stream_zstd_as_view", IpcFormat::Stream, Compression::Zstd, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// What apache-arrow writes back after reading our data, we read with the same values.
TEST_F(CrossCheck, WeReadWhatJsRewrites) {
  Batch b = make_batch(every_type());
  write_to(path("ours.arrow"), b, {});
  const auto once = render(*b.schema.get(), *b.array.get());
  // The file holds the batch twice, so the expected rows are the rendered rows followed by
  // themselves.
  auto want = once;
  want.insert(want.end(), once.begin(), once.end());
  // Both kinds start from the same input file, so a difference between them comes from the
  // container and not from the data.
  for (const char* kind : {"file", "stream"}) {
    Shell r = js("rewrite " + quote(path("ours.arrow")) + " " + quote(path("back")) + " " + kind);
    ASSERT_EQ(r.status, 0) << r.out;
    auto t = read_path(path("back"), std::string(kind) == "file");
    ASSERT_TRUE(t.ok()) << kind << ": " << t.error().alternate();
    // Values alone would not show a changed type, such as a large list coming back as a list, so
    // the schema is compared too.
    EXPECT_EQ(describe(*t->schema.get()), describe(*b.schema.get()));
    EXPECT_EQ(render(*t), want) << kind;
  }
}

// Files and streams that apache-arrow writes from values of its own: plain, LZ4, ZSTD, and the legacy
// message framing without the continuation marker.
TEST_F(CrossCheck, WeReadWhatJsWrites) {
  Shell r = js("make " + quote(tmp_.string()));
  ASSERT_EQ(r.status, 0) << r.out;
  // The value 9007199254740993 is 2 to the power of 53 plus 1, the first whole number a double
  // cannot hold. It would come back changed if any step went through a JavaScript number.
  const std::vector<std::string> want = {
      R"({i32: 1, f64: 0.5, text: "a", flag: true, cat: "red", ints: [1, 2], ts: tsm::0, big: 1})",
      R"({i32: null, f64: 1e+300, text: null, flag: false, cat: "blue", ints: [], ts: tsm::1000, big: -1})",
      R"({i32: -3, f64: null, text: "héllo", flag: null, cat: "red", ints: null, ts: null, big: null})",
      R"({i32: 2147483647, f64: -2, text: "", flag: true, cat: null, ints: [3], ts: tsm::86400000, big: 9007199254740993})",
      R"({i32: 0, f64: 3, text: "a longer text value", flag: true, cat: "blue", ints: [4, null], ts: tsm::5, big: 0})"};
  for (const char* name : {"js_plain.file", "js_plain.stream", "js_lz4.file", "js_lz4.stream", "js_zstd.file",
                           "js_zstd.stream", "js_legacy.stream"}) {
    // The ending of the name picks the reader, and the opposite reader for the refusal at the end
    // of the loop.
    const bool file = std::string(name).ends_with(".file");
    auto t = read_path(path(name), file);
    ASSERT_TRUE(t.ok()) << name << ": " << t.error().alternate();
    // In cat:i{u} the index type comes first and the type of the dictionary's values stands in
    // braces.
    EXPECT_EQ(describe(*t->schema.get()), "i32:i f64:g text:u flag:b cat:i{u} ints:+l ts:tsm: big:l") << name;
    EXPECT_EQ(render(*t), want) << name;
    // The legacy stream carries its five rows in one batch, the others split the same rows over
    // two.
    EXPECT_EQ(t->batches.size(), std::string(name) == "js_legacy.stream" ? 1u : 2u) << name;
    EXPECT_EQ(metadata_of(t->schema->metadata), (KeyValues{{"made_by", "apache-arrow"}})) << name;
    // A stream is not a file, and the other way round.
    EXPECT_FALSE(read_path(path(name), !file).ok()) << name;
  }
}

}  // namespace
}  // namespace velmor::arrow
