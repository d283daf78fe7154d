/*
 * Checks the Parquet, JSON and Arrow IPC readers by reading small files and comparing frame names,
 * types, cells, row limits and error texts. The Parquet and Arrow files are mostly written from
 * SQL queries, once for each suite, into a static folder that the suite's tests share. The JSON
 * cases form a table, and each writes its own input to a fresh folder. For each format some input
 * is also read through a PipeInput path instead of a regular file. The Parquet tests further
 * compare the column statistics collected while loading with those queried afterwards.
 */
#include <gtest/gtest.h>

#include "engine/statistics.hpp"
#include "reader_fixtures.hpp"
#include "readers/reader.hpp"
#include "support/case_printer.hpp"

namespace velmor::readers {
namespace {

using testing::cells;
using testing::only_frame;
using testing::type_names;
using velmor::testing_support::PrintTo;
using Rows = std::vector<std::vector<std::string>>;

// Gives the message of a result that should have failed. An unexpected success is recorded as a
// test failure and yields an empty string, so error() isn't called on a good result.
std::string error_of(const Result<NamedFrames>& r) {
  EXPECT_FALSE(r.ok());
  return r.ok() ? "" : r.error().message();
}

class ParquetFiles : public ::testing::Test {
protected:
  // Runs once before the suite's first test. The tests share these files and add their own under
  // other names, so a new test must not reuse a name that another one reads.
  static void SetUpTestSuite() {
    folder_ = new testing::TempFolder();
    // The SQL division is not an integer one: row 1 has the ratio 0.25 and row 3 has 0.75, values
    // that the tests below expect.
    testing::duckdb_sql("COPY (SELECT range AS id, 'n' || range AS name, range / 4 AS ratio FROM range(10)) TO '" +
                        path("ten.parquet") + "' (FORMAT parquet, ROW_GROUP_SIZE 4)");
    // One row with a column for each stored type. The doubled backslashes leave \x01\xff for SQL
    // to read as blob escapes, and the cast gives the all-null column a type.
    testing::duckdb_sql(
        "COPY (SELECT 1::INTEGER AS i, true AS b, DATE '2024-01-02' AS d, TIMESTAMP '2024-01-02 03:04:05' AS ts, "
        "[1, 2]::BIGINT[] AS l, {'x': 1, 's': 'a'} AS st, '\\x01\\xff'::BLOB AS raw, 12.34::DECIMAL(10, 2) AS dec, "
        "NULL::VARCHAR AS nothing) TO '" +
        path("types.parquet") + "' (FORMAT parquet)");
    // Each file is named after its codec. CompressedPagesAreDecoded goes through the same list, so
    // a codec added there needs its file here.
    for (const char* codec : {"zstd", "lz4", "snappy", "gzip"})
      testing::duckdb_sql(std::string("COPY (SELECT range AS id FROM range(1000)) TO '") +
                          path(std::string(codec) + ".parquet") + "' (FORMAT parquet, COMPRESSION " + codec + ")");
  }
  // The folder is held by a pointer so that it lives exactly from suite setup to here, not until
  // the program's static objects are destroyed.
  static void TearDownTestSuite() { delete folder_; }
  static std::string path(const std::string& name) { return folder_->path(name); }
  static testing::TempFolder* folder_;
};
testing::TempFolder* ParquetFiles::folder_ = nullptr;

// The statistics that the load gathers on its way are those an aggregate query over the stored table gives.
TEST_F(ParquetFiles, StatisticsGatheredByTheLoadAreTheQueried) {
  // The columns are built so that shortcuts give wrong extremes. i64 jumps about instead of
  // rising, f64 has NaN and negative infinity among its values, and s mixes accented letters with
  // an empty prefix. The enum is declared as c, b, a, so its declared order differs from its
  // alphabetical one. b is null in each eleventh row, which makes 455 nulls in 5,000 rows, and the
  // column named nothing is null throughout. List positions start at 1 in this SQL, hence the + 1
  // after each remainder.
  testing::duckdb_sql(
      "COPY (SELECT (range % 200 - 100)::TINYINT AS i8, range::USMALLINT AS u16, (range * 7919) % 1000003 - 500000 AS "
      "i64, "
      "range::UBIGINT * 3 AS u64, range::HUGEINT * 1000000000000 AS i128, "
      "CASE range % 1000 WHEN 3 THEN 'nan'::DOUBLE WHEN 4 THEN '-inf'::DOUBLE ELSE range / 7 END AS f64, "
      "(range / 3)::FLOAT AS f32, CASE WHEN range % 11 = 0 THEN NULL ELSE range % 2 = 0 END AS b, "
      "['zebra', 'Zürich', 'éclair', '', 'a b'][range % 5 + 1] || range AS s, ('\\xFF' || range)::BLOB AS raw, "
      "DATE '2000-01-01' + (range % 5000)::INTEGER AS d, TIMESTAMP '2020-01-01' + INTERVAL (range) SECOND AS ts, "
      "TIMESTAMPTZ '2020-01-01 00:00:00+00' + INTERVAL (range) MINUTE AS tz, (range / 8)::DECIMAL(12, 3) AS dec, "
      "TIME '00:00:00' + INTERVAL (range) SECOND AS t, gen_random_uuid() AS id, "
      "['a', 'b', 'c'][range % 3 + 1]::ENUM('c', 'b', 'a') AS e, [range, range]::BIGINT[] AS l, "
      "{'x': range} AS st, INTERVAL (range) DAY AS span, NULL::VARCHAR AS nothing "
      "FROM range(5000)) TO '" +
      path("statistics.parquet") + "' (FORMAT parquet, ROW_GROUP_SIZE 1000)");
  auto frame = only_frame(ParquetToDataFrame{}.read(input::File{path("statistics.parquet")}));
  std::vector<std::string> gathered, queried_only;
  // Sorts the column names by whether the load left statistics for them, so a column that stops
  // being gathered shows up by name.
  for (std::size_t c = 0; c < frame.width(); ++c)
    (engine::known_statistics(frame, c).has_value() ? gathered : queried_only).push_back(frame.schema()[c].name);
  // UUIDs (stored as their text), intervals and nested values are left to the query.
  EXPECT_EQ(queried_only, (std::vector<std::string>{"id", "l", "st", "span"}));
  // Selects the columns in their old order, so index c means the same column in both frames.
  std::vector<std::size_t> all(frame.width());
  for (std::size_t c = 0; c < all.size(); ++c) all[c] = c;
  auto queried_frame = frame.select_columns(all);  // a new handle knows nothing of its columns
  ASSERT_TRUE(queried_frame.ok());
  // Without this check the loop below could compare the gathered figures with themselves and still
  // pass.
  EXPECT_FALSE(engine::known_statistics(*queried_frame, 0).has_value());
  auto observed = engine::column_statistics(frame);
  auto queried = engine::column_statistics(*queried_frame);
  ASSERT_TRUE(observed.ok() && queried.ok());
  for (std::size_t c = 0; c < frame.width(); ++c) {
    SCOPED_TRACE(frame.schema()[c].name);
    // Values are compared as text, which doesn't show their type: a 5 reads the same as Int32 and
    // as Int64. The types are therefore compared on their own below.
    EXPECT_EQ(testing::cell_text((*observed)[c].min), testing::cell_text((*queried)[c].min));
    EXPECT_EQ(testing::cell_text((*observed)[c].max), testing::cell_text((*queried)[c].max));
    EXPECT_EQ((*observed)[c].min.dtype(), (*queried)[c].min.dtype());
    EXPECT_EQ((*observed)[c].null_count, (*queried)[c].null_count);
    EXPECT_EQ((*observed)[c].est_size, (*queried)[c].est_size);
  }
}

// Row groups load in parallel, each column observed on its way; the rows keep the file's order.
TEST_F(ParquetFiles, ManyRowGroupsKeepTheirOrder) {
  // Large enough that groups of 2,048 rows give well over a hundred of them, so a mistake in
  // joining parallel results has many chances to show.
  constexpr std::size_t ROWS = 300000;
  testing::duckdb_sql("COPY (SELECT range AS id, 'w' || (range % 7) AS word FROM range(" + std::to_string(ROWS) +
                      ")) TO '" + path("groups.parquet") + "' (FORMAT parquet, ROW_GROUP_SIZE 2048)");
  auto frame = only_frame(ParquetToDataFrame{}.read(input::File{path("groups.parquet")}));
  ASSERT_EQ(frame.height(), ROWS);
  auto rows = cells(frame);
  // Row i must hold i and "w" with i % 7, so row 10 holds 10 and w3. The loop stops at the first
  // wrong row, since one misplaced group would otherwise log thousands of failures.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i][0] != std::to_string(i) || rows[i][1] != "w" + std::to_string(i % 7)) {
      ADD_FAILURE() << "row " << i << " holds " << rows[i][0] << ", " << rows[i][1];
      break;
    }
  // Makes sure the figures were gathered during the load; otherwise column_statistics could answer
  // with a query, and the checks below would say nothing about how the groups' figures are merged.
  ASSERT_TRUE(engine::known_statistics(frame, 1).has_value());
  auto stats = engine::column_statistics(frame);
  ASSERT_TRUE(stats.ok());
  // The words run from w0 to w6, so these are the extremes of the whole column whichever group is
  // finished first.
  EXPECT_EQ(testing::cell_text((*stats)[1].min), "w0");
  EXPECT_EQ(testing::cell_text((*stats)[1].max), "w6");
}

TEST_F(ParquetFiles, RowLimitGoesToTheScan) {
  struct Case {
    std::optional<std::size_t> max_rows;
    std::size_t rows;
  };
  // Covers no limit, one below the ten rows, one above them and zero. Even a limit of zero must
  // keep all three columns.
  for (auto c : {Case{std::nullopt, 10}, Case{3, 3}, Case{100, 10}, Case{0, 0}}) {
    auto f = only_frame(ParquetToDataFrame{c.max_rows}.read(input::File{path("ten.parquet")}));
    EXPECT_EQ(f.height(), c.rows);
    EXPECT_EQ(f.column_names(), (std::vector<std::string>{"id", "name", "ratio"}));
  }
  auto f = only_frame(ParquetToDataFrame{3}.read(input::File{path("ten.parquet")}));
  // The row counts above don't tell which rows were kept. These must be the first three, with
  // ratios 0/4, 1/4 and 2/4.
  EXPECT_EQ(cells(f), (Rows{{"0", "n0", "0"}, {"1", "n1", "0.25"}, {"2", "n2", "0.5"}}));
}

TEST_F(ParquetFiles, NamedAfterTheStemWithTheStoredTypes) {
  auto r = ParquetToDataFrame{}.read(input::File{path("types.parquet")});
  ASSERT_TRUE(r.ok()) << r.error().message();
  // The frame's name is the file name without its folder and extension.
  EXPECT_EQ(r->front().first, "types");
  // A timestamp without a zone shows only its unit, small integers in a struct literal are Int32,
  // and the all-null column keeps the String type it was stored with.
  EXPECT_EQ(type_names(r->front().second),
            (std::vector<std::string>{"Int32", "Boolean", "Date", "Datetime(us)", "List(Int64)",
                                      "Struct(x: Int32, s: String)", "Binary", "Decimal(10, 2)", "String"}));
  ASSERT_EQ(r->front().second.height(), 1u);
  EXPECT_EQ(cells(r->front().second)[0][4], "[1, 2]");
}

TEST_F(ParquetFiles, CompressedPagesAreDecoded) {
  for (const char* codec : {"zstd", "lz4", "snappy", "gzip"}) {
    auto f = only_frame(ParquetToDataFrame{}.read(input::File{path(std::string(codec) + ".parquet")}));
    EXPECT_EQ(f.height(), 1000u) << codec;
  }
}

TEST_F(ParquetFiles, InMemoryInputReadsLikeTheFile) {
  // The whole file's bytes go through the pipe path. With a limit of 4 the last row is number 3,
  // whose ratio is 0.75.
  testing::PipeInput pipe(testing::read_bytes(path("ten.parquet")));
  auto f = only_frame(ParquetToDataFrame{4}.read(input::File{pipe.path()}));
  ASSERT_EQ(f.height(), 4u);
  EXPECT_EQ(cells(f)[3], (std::vector<std::string>{"3", "n3", "0.75"}));
}

TEST_F(ParquetFiles, Failures) {
  std::string whole = testing::read_bytes(path("ten.parquet"));
  // Parquet keeps its metadata in a footer, so the first half of a file still starts with the
  // right magic but has lost the description of its contents.
  testing::write_bytes(path("cut.parquet"), whole.substr(0, whole.size() / 2));
  testing::write_bytes(path("text.parquet"), "a,b\n1,2\n");
  testing::write_bytes(path("empty.parquet"), "");
  EXPECT_EQ(error_of(ParquetToDataFrame{}.read(input::File{path("missing.parquet")})),
            "No such file or directory (os error 2)");
  for (const char* name : {"cut.parquet", "text.parquet", "empty.parquet"}) {
    std::string e = error_of(ParquetToDataFrame{}.read(input::File{path(name)}));
    EXPECT_FALSE(e.empty()) << name;
    EXPECT_EQ(e.find("velmor-source"), std::string::npos) << e;  // the user's path, not the engine's
  }
  // The message must also name the path that was passed in, so that a user can tell which file is
  // at fault.
  EXPECT_NE(error_of(ParquetToDataFrame{}.read(input::File{path("text.parquet")})).find(path("text.parquet")),
            std::string::npos);
}

// The cases are filled in by position, so a new member in the middle shifts the values of every
// case. When error is set, names, types and rows are not looked at.
struct JsonCase {
  const char* label;
  bool lines;
  std::string input;
  bool ignore_errors = false;
  // Empty for no limit; 0 is a real limit that gives no rows.
  std::optional<std::size_t> max_rows;
  std::vector<std::string> names;
  std::vector<std::string> types;
  Rows rows;
  std::string error;  // a part of the expected error; empty: success
};

class JsonReads : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonReads, Read) {
  const auto& c = GetParam();
  testing::TempFolder folder;
  std::string file = folder.path(c.lines ? "in.jsonl" : "in.json");
  testing::write_bytes(file, c.input);
  // The two readers take the same options and give the same result type, so all that follows
  // serves both formats.
  auto r = c.lines ? JsonLineToDataFrame{c.ignore_errors, c.max_rows}.read(input::File{file})
                   : JsonToDataFrame{c.ignore_errors, c.max_rows}.read(input::File{file});
  // A failing case ends here, because there is no frame to compare.
  if (!c.error.empty()) {
    std::string e = error_of(r);
    EXPECT_NE(e.find(c.error), std::string::npos) << e;
    return;
  }
  auto f = only_frame(r);
  EXPECT_EQ(f.column_names(), c.names);
  EXPECT_EQ(type_names(f), c.types);
  EXPECT_EQ(cells(f), c.rows);
}

// Builds an array of the integers from 0 to ints - 1, followed by one more record. last is pasted
// in as JSON text, so it can be a value of another type.
std::string objects(int ints, const char* last) {
  std::string out = "[";
  for (int i = 0; i < ints; ++i) out += "{\"v\": " + std::to_string(i) + "},";
  return out + "{\"v\": " + last + "}]";
}

// Types come from all records, not just those kept: objects(150, "1.5") has its only fraction in
// record 151, and with a limit of 1 the column is still Float64. An empty array gives a frame
// without columns, but an empty file is an error. In JSON lines blank lines are skipped, and an
// ignored bad line stays as a row of nulls. Inputs with zero bytes pass their length, since a
// plain literal would end at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonReads,
    ::testing::Values(
        JsonCase{"array",
                 false,
                 R"([{"a": 1, "b": "x"}, {"a": 2, "b": null}])",
                 false,
                 {},
                 {"a", "b"},
                 {"Int64", "String"},
                 Rows{{"1", "x"}, {"2", "~"}}},
        JsonCase{"array_cut",
                 false,
                 R"([{"a":1},{"a":2},{"a":3},{"a":4},{"a":5}])",
                 false,
                 2,
                 {"a"},
                 {"Int64"},
                 Rows{{"1"}, {"2"}}},
        JsonCase{"types_from_all_records", false, objects(150, "1.5"), false, 1, {"v"}, {"Float64"}, Rows{{"0"}}},
        JsonCase{"single_object",
                 false,
                 "{\"a\": 1,\n \"b\": [true]}",
                 false,
                 {},
                 {"a", "b"},
                 {"Int64", "List(Boolean)"},
                 Rows{{"1", "[true]"}}},
        JsonCase{"single_object_cut_to_none", false, "{\"a\": 1}", false, 0, {"a"}, {"Int64"}, Rows{}},
        JsonCase{"empty_array", false, " [ \n ] ", false, {}, {}, {}, Rows{}},
        JsonCase{"nested",
                 false,
                 R"([{"s": {"x": 1, "y": "t"}}])",
                 false,
                 {},
                 {"s"},
                 {"Struct(x: Int64, y: String)"},
                 Rows{{"{1, t}"}}},
        JsonCase{"utf8_bom", false, "\xEF\xBB\xBF[{\"a\": 1}]", false, {}, {"a"}, {"Int64"}, Rows{{"1"}}},
        JsonCase{"bare_number", false, "42", false, {}, {}, {}, {}, "can only deserialize json objects"},
        JsonCase{"array_of_numbers", false, "[1, 2]", false, {}, {}, {}, {}, "can only deserialize json objects"},
        JsonCase{"text", false, "\"x\"", false, {}, {}, {}, {}, "can only deserialize json objects"},
        JsonCase{"ignore_errors_refused",
                 false,
                 R"([{"a": 1}])",
                 true,
                 {},
                 {},
                 {},
                 {},
                 "'ignore_errors' only supported in ndjson"},
        JsonCase{
            "utf16_le", false, std::string("\xFF\xFE[\0{\0}\0]\0", 8), false, {}, {}, {}, {}, "utf-16 not supported"},
        JsonCase{"utf16_be", true, std::string("\xFE\xFF\0{\0}", 6), false, {}, {}, {}, {}, "utf-16 not supported"},
        JsonCase{"gzip", false, std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8), false, {}, {}, {}, {}, "gzip"},
        JsonCase{"empty", false, "  \n", false, {}, {}, {}, {}, "empty"},
        JsonCase{"two_values", false, "{\"a\": 1}\n{\"a\": 2}", false, {}, {}, {}, {}, "more than one JSON value"},
        JsonCase{"broken", false, "[{\"a\": 1,]", false, {}, {}, {}, {}, "Malformed JSON"},
        JsonCase{"lines",
                 true,
                 "{\"a\": 1}\n{\"a\": 2, \"b\": \"x\"}\n\n{\"a\": 3}\n",
                 false,
                 {},
                 {"a", "b"},
                 {"Int64", "String"},
                 Rows{{"1", "~"}, {"2", "x"}, {"3", "~"}}},
        JsonCase{
            "lines_cut", true, "{\"a\": 1}\n{\"a\": 2.5}\n{\"a\": 3}\n", false, 1, {"a"}, {"Float64"}, Rows{{"1"}}},
        JsonCase{"lines_bad_line_fails",
                 true,
                 "{\"a\": 1}\nnot json\n{\"a\": 3}\n",
                 false,
                 {},
                 {},
                 {},
                 {},
                 "Malformed JSON"},
        JsonCase{"lines_bad_line_ignored",
                 true,
                 "{\"a\": 1}\nnot json\n{\"a\": 3}\n",
                 true,
                 {},
                 {"a"},
                 {"Int64"},
                 Rows{{"1"}, {"~"}, {"3"}}},
        JsonCase{"lines_number", true, "{\"a\": 1}\n7\n", false, {}, {}, {}, {}, "can only deserialize json objects"},
        JsonCase{"lines_empty", true, "", false, {}, {}, {}, {}, "cannot infer types from an empty"},
        JsonCase{"lines_zstd", true, std::string("\x28\xb5\x2f\xfd\x00", 5), false, {}, {}, {}, {}, "zstd"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// Plain tests register as JsonReads and the table's as Cases/JsonReads, so the two kinds don't
// clash although only the latter have a parameter.
TEST(JsonReads, MissingFileIsTheOpenError) {
  EXPECT_EQ(error_of(JsonToDataFrame{}.read(input::File{"/nonexistent/x.json"})),
            "No such file or directory (os error 2)");
  // ignore_errors covers bad lines only; a file that can't be opened must fail even when it is
  // set.
  EXPECT_EQ(error_of(JsonLineToDataFrame{true, {}}.read(input::File{"/nonexistent/x.jsonl"})),
            "No such file or directory (os error 2)");
}

TEST(JsonReads, InMemoryInput) {
  // Two lines of JSON are given directly as the pipe's contents, with no file written first.
  testing::PipeInput pipe("{\"k\": \"v\"}\n{\"k\": \"w\"}\n");
  auto f = only_frame(JsonLineToDataFrame{}.read(input::File{pipe.path()}));
  EXPECT_EQ(cells(f), (Rows{{"v"}, {"w"}}));
}

class ArrowFiles : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder_ = new testing::TempFolder();
    // Ten rows, with half null where the id divides by three: 0, 3, 6 and 9. The tests rely on
    // these rows and on the five columns.
    const char* rows =
        "SELECT range::BIGINT AS id, 'r' || range AS name, CASE WHEN range % 3 = 0 THEN NULL ELSE range * 0.5 END AS "
        "half, "
        "DATE '2024-01-01' + range::INTEGER AS day, [range, range + 1] AS pair FROM range(10)";
    // The same rows are written four ways: plain, with two kinds of buffer compression, and in a
    // form that the Failures test expects the reader to refuse.
    testing::make_arrow(rows, path("ten.arrow"));
    testing::make_arrow(rows, path("lz4.arrow"), "lz4");
    testing::make_arrow(rows, path("zstd.arrow"), "zstd");
    testing::make_arrow(rows, path("stream.arrow"), "", true);
  }
  static void TearDownTestSuite() { delete folder_; }
  static std::string path(const std::string& name) { return folder_->path(name); }
  static testing::TempFolder* folder_;
};
testing::TempFolder* ArrowFiles::folder_ = nullptr;

TEST_F(ArrowFiles, OwnExportReadsBack) {
  auto r = ArrowIpcToDataFrame{}.read(input::File{path("ten.arrow")});
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->front().first, "ten");
  const auto& f = r->front().second;
  EXPECT_EQ(f.column_names(), (std::vector<std::string>{"id", "name", "half", "day", "pair"}));
  // Multiplying a BIGINT by the literal 0.5 gives a decimal in this SQL, not a double, hence
  // Decimal(21, 1) for half.
  EXPECT_EQ(type_names(f), (std::vector<std::string>{"Int64", "String", "Decimal(21, 1)", "Date", "List(Int64)"}));
  ASSERT_EQ(f.height(), 10u);
  // Dates show as days since 1970-01-01: 2024-01-01 is 19723, and nine days later is 19732. Rows 0
  // and 9 both divide by three, so half is null in both.
  EXPECT_EQ(cells(f)[0], (std::vector<std::string>{"0", "r0", "~", "19723", "[0, 1]"}));
  EXPECT_EQ(cells(f)[9], (std::vector<std::string>{"9", "r9", "~", "19732", "[9, 10]"}));
}

TEST_F(ArrowFiles, RowLimitAndCompressedBuffers) {
  struct Case {
    const char* file;
    std::optional<std::size_t> max_rows;
    std::size_t rows;
  };
  // Limits below, at zero and above the ten rows on the plain file, then the compressed ones with
  // and without a limit. The width is checked too, since a frame cut to no rows must keep its
  // columns.
  for (auto c : {Case{"ten.arrow", 4, 4}, Case{"ten.arrow", 0, 0}, Case{"ten.arrow", 50, 10}, Case{"lz4.arrow", {}, 10},
                 Case{"zstd.arrow", 7, 7}}) {
    auto f = only_frame(ArrowIpcToDataFrame{c.max_rows}.read(input::File{path(c.file)}));
    EXPECT_EQ(f.height(), c.rows) << c.file;
    EXPECT_EQ(f.width(), 5u) << c.file;
  }
  auto f = only_frame(ArrowIpcToDataFrame{}.read(input::File{path("zstd.arrow")}));
  ASSERT_EQ(f.height(), 10u);
  // A batch's row count is stored apart from its buffers, so the right height alone doesn't show
  // that the buffers were unpacked. The text of a cell does.
  EXPECT_EQ(cells(f)[4][1], "r4");
}

TEST_F(ArrowFiles, InMemoryInputReadsLikeTheFile) {
  // Joins the pipe input with a compressed file, so unpacking must work there as well. With a
  // limit of 5 the last row is number 4.
  testing::PipeInput pipe(testing::read_bytes(path("lz4.arrow")));
  auto f = only_frame(ArrowIpcToDataFrame{5}.read(input::File{pipe.path()}));
  ASSERT_EQ(f.height(), 5u);
  EXPECT_EQ(cells(f)[4][1], "r4");
}

TEST_F(ArrowFiles, Failures) {
  std::string whole = testing::read_bytes(path("ten.arrow"));
  // An Arrow file ends with its footer, the footer's length and a closing magic. Dropping 20 bytes
  // removes the last two and damages the footer.
  testing::write_bytes(path("cut.arrow"), whole.substr(0, whole.size() - 20));
  testing::write_bytes(path("empty.arrow"), "");
  testing::write_bytes(path("text.arrow"), "id,name\n1,a\n");
  // The start is that of a gzip file, but the rest is the intact Arrow file, so its end still
  // looks right and the reader must object for another reason. The length 4 is needed because the
  // last byte is a zero.
  testing::write_bytes(path("packed.arrow"), std::string("\x1f\x8b\x08\x00", 4) + whole);
  EXPECT_EQ(error_of(ArrowIpcToDataFrame{}.read(input::File{path("missing.arrow")})),
            "No such file or directory (os error 2)");
  // stream.arrow comes from the suite setup and the others from the lines above. Only some message
  // is required, so the wording for each kind of damage is free to change.
  for (const char* name : {"stream.arrow", "cut.arrow", "empty.arrow", "text.arrow", "packed.arrow"})
    EXPECT_FALSE(error_of(ArrowIpcToDataFrame{}.read(input::File{path(name)})).empty()) << name;
}

}  // namespace
}  // namespace velmor::readers
