/*
 * Checks the Avro reader by turning JSON schemas and records into container files, reading them
 * back and comparing column names, type names and cells rendered as text. Most tests go through
 * read_avro, which writes a file to a temporary folder and runs AvroToDataFrame on it. Tests that
 * need damaged or patched bytes write a valid file first, change its bytes and read it again. One
 * test calls avro::read_container directly, because batch borders can't be seen in the finished
 * frame.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "arrow/ipc.hpp"
#include "engine/arrow_bridge.hpp"
#include "reader_fixtures.hpp"
#include "readers/avro_decode.hpp"
#include "readers/reader.hpp"
#include "support/case_printer.hpp"

namespace velmor::readers {
namespace {

using testing::cells;
using testing::type_names;
using velmor::testing_support::PrintTo;
using Json = nlohmann::json;
using Rows = std::vector<std::vector<std::string>>;

// One decoding case: the file is made from schema and records, and the frame read from it must
// match names, types and rows. The rows hold cells as text, with "~" for a null, so an empty
// string and a null stay distinct.
struct AvroCase {
  const char* label;
  Json schema;
  Json records;
  std::vector<std::string> names;
  std::vector<std::string> types;
  Rows rows;
};

class AvroTypes : public ::testing::TestWithParam<AvroCase> {};

// An empty max_rows sets no limit. block_records decides how many records the writer puts in a
// block, so a test can place block borders where it wants them. The folder is a local object, so
// callers look at the result only after it has been destroyed.
Result<NamedFrames> read_avro(const Json& schema, const Json& records, const std::string& codec = "null",
                              std::optional<std::size_t> max_rows = {}, int block_records = 1000) {
  testing::TempFolder folder;
  std::string file = folder.path("data.avro");
  Json spec = {{"schema", schema}, {"records", records}, {"codec", codec}, {"block_records", block_records}};
  testing::make_avro(spec.dump(), file);
  return AvroToDataFrame{max_rows}.read(input::File{file});
}

// A vector, not a Json: a braced list of one field would be that field itself for clang and an array of it for g++.
Json record(std::vector<Json> fields, const char* name = "row") {
  // A braced list whose elements are all pairs starting with a string becomes a JSON object, while
  // the vector becomes an array. The fields therefore stay an array whatever their number.
  return {{"type", "record"}, {"name", name}, {"fields", std::move(fields)}};
}
// The type is a Json so that it can be a plain name such as "long", a schema object, or an array
// for a union.
Json field(const char* name, Json type) { return {{"name", name}, {"type", std::move(type)}}; }

TEST_P(AvroTypes, Decode) {
  const auto& c = GetParam();
  auto r = read_avro(c.schema, c.records);
  ASSERT_TRUE(r.ok()) << r.error().message();
  ASSERT_EQ(r->size(), 1u);
  // The frame is named after the file's stem, and read_avro writes data.avro.
  EXPECT_EQ(r->front().first, "data");
  const auto& f = r->front().second;
  EXPECT_EQ(f.column_names(), c.names);
  EXPECT_EQ(type_names(f), c.types);
  EXPECT_EQ(cells(f), c.rows);
}

// The labels become test names, so they must be unique and made of letters, digits and
// underscores. 9007199254740993 is 2^53 + 1, which a double can't hold. A union of null and one
// type is a nullable column; with more types it is a struct with only the stored branch filled.
// Decimal bytes are big-endian two's complement: fb2e is 64302 - 65536 = -1234, shown unscaled.
// Times turn into nanoseconds, so 3600000 ms gives 3600000000000. A date on a string is ignored.
// "Point" and "geo.Point" name the same type inside namespace geo.
INSTANTIATE_TEST_SUITE_P(
    Cases, AvroTypes,
    ::testing::Values(
        AvroCase{"primitives",
                 record({field("b", "boolean"), field("i", "int"), field("l", "long"), field("f", "float"),
                         field("d", "double"), field("s", "string"), field("raw", "bytes"), field("n", "null")}),
                 Json::parse(R"([{"b": true, "i": -7, "l": 9007199254740993, "f": 1.5, "d": -2.25, "s": "héllo",
                                  "raw": {"$hex": "0161"}, "n": null},
                                 {"b": false, "i": 2147483647, "l": -1, "f": 0, "d": 1e300, "s": "", "raw": {"$hex": ""},
                                  "n": null}])"),
                 {"b", "i", "l", "f", "d", "s", "raw", "n"},
                 {"Boolean", "Int32", "Int64", "Float32", "Float64", "String", "Binary", "Null"},
                 Rows{{"true", "-7", "9007199254740993", "1.5", "-2.25", "héllo",
                       "\x01"
                       "a",
                       "~"},
                      {"false", "2147483647", "-1", "0", "1e+300", "", "", "~"}}},
        AvroCase{"nullable_unions",
                 record({field("a", Json::array({"null", "long"})), field("b", Json::array({"string", "null"}))}),
                 Json::parse(R"([{"a": null, "b": "x"}, {"a": 5, "b": null}])"),
                 {"a", "b"},
                 {"Int64", "String"},
                 Rows{{"~", "x"}, {"5", "~"}}},
        AvroCase{
            "nested",
            record({field("tags", {{"type", "array"}, {"items", "string"}}),
                    field("attrs", {{"type", "map"}, {"values", "int"}}),
                    field("inner", record({field("x", "int"), field("y", Json::array({"null", "string"}))}, "Inner")),
                    field("maybe", Json::array({"null", {{"type", "array"}, {"items", "long"}}}))}),
            Json::parse(R"([{"tags": ["a", "b"], "attrs": {"k": 1}, "inner": {"x": 1, "y": "z"}, "maybe": [1, 2]},
                                 {"tags": [], "attrs": {}, "inner": {"x": 2, "y": null}, "maybe": null}])"),
            {"tags", "attrs", "inner", "maybe"},
            {"List(String)", "List(Struct(key: String, value: Int32))", "Struct(x: Int32, y: String)", "List(Int64)"},
            Rows{{"[a, b]", "[{k, 1}]", "{1, z}", "[1, 2]"}, {"[]", "[]", "{2, ~}", "~"}}},
        AvroCase{"enum_fixed_union",
                 record({field("suit", {{"type", "enum"}, {"name", "Suit"}, {"symbols", {"SPADES", "HEARTS"}}}),
                         field("id", {{"type", "fixed"}, {"name", "Id"}, {"size", 2}}),
                         field("either", Json::array({"null", "int", "string"}))}),
                 Json::parse(R"([{"suit": "HEARTS", "id": {"$hex": "0aff"}, "either": 3},
                                 {"suit": "SPADES", "id": {"$hex": "0000"}, "either": "t"},
                                 {"suit": "SPADES", "id": {"$hex": "0102"}, "either": null}])"),
                 {"suit", "id", "either"},
                 {"String", "Binary", "Struct(int: Int32, string: String)"},
                 Rows{{"HEARTS", "\x0a\xff", "{3, ~}"},
                      {"SPADES", std::string(2, '\0'), "{~, t}"},
                      {"SPADES", "\x01\x02", "~"}}},
        AvroCase{
            "logical_types",
            record({field("day", {{"type", "int"}, {"logicalType", "date"}}),
                    field("ms", {{"type", "long"}, {"logicalType", "timestamp-millis"}}),
                    field("us", {{"type", "long"}, {"logicalType", "timestamp-micros"}}),
                    field("local", {{"type", "long"}, {"logicalType", "local-timestamp-micros"}}),
                    field("t", {{"type", "int"}, {"logicalType", "time-millis"}}),
                    field("price", {{"type", "bytes"}, {"logicalType", "decimal"}, {"precision", 9}, {"scale", 2}}),
                    field("big", {{"type", "fixed"},
                                  {"name", "D"},
                                  {"size", 8},
                                  {"logicalType", "decimal"},
                                  {"precision", 18},
                                  {"scale", 0}}),
                    field("odd", {{"type", "string"}, {"logicalType", "date"}})}),
            Json::parse(R"([{"day": 19723, "ms": 1000, "us": -1, "local": 5, "t": 3600000,
                                  "price": {"$hex": "fb2e"}, "big": {"$hex": "00000000000004d2"}, "odd": "keep"}])"),
            {"day", "ms", "us", "local", "t", "price", "big", "odd"},
            {"Date", "Datetime(ms, UTC)", "Datetime(us, UTC)", "Datetime(us)", "Time", "Decimal(9, 2)",
             "Decimal(18, 0)", "String"},
            Rows{{"19723", "1000", "-1", "5", "3600000000000", "-1234", "1234", "keep"}}},
        AvroCase{"top_level_not_a_record", "long", Json::parse("[1, 2]"), {"value"}, {"Int64"}, Rows{{"1"}, {"2"}}},
        AvroCase{"named_type_reused",
                 {{"type", "record"},
                  {"name", "row"},
                  {"namespace", "geo"},
                  {"fields",
                   {field("p", record({field("x", "int")}, "Point")), field("q", "geo.Point"), field("r", "Point")}}},
                 Json::parse(R"([{"p": {"x": 1}, "q": {"x": 2}, "r": {"x": 3}}])"),
                 {"p", "q", "r"},
                 {"Struct(x: Int32)", "Struct(x: Int32)", "Struct(x: Int32)"},
                 Rows{{"{1}", "{2}", "{3}"}}}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// Each row carries its own index in both columns, so a lost, repeated or moved row shows up in its
// cells.
Json many_rows(int n) {
  Json rows = Json::array();
  for (int i = 0; i < n; ++i) rows.push_back({{"id", i}, {"name", "row " + std::to_string(i)}});
  return rows;
}

// Describes the objects that many_rows builds, so a change to the fields of one needs the same
// change in the other.
const Json ROW_SCHEMA = record({field("id", "long"), field("name", "string")});

TEST(AvroCodecs, EveryCodecReadsTheSameRows) {
  // With 700 records to a block, 2,500 rows make blocks of 700, 700, 700 and 400. The last row
  // lies in the fourth block, so each codec must unpack several blocks in a row to reach it.
  for (const char* codec : {"null", "deflate", "snappy", "zstandard", "bzip2", "xz"}) {
    auto r = read_avro(ROW_SCHEMA, many_rows(2500), codec, {}, 700);
    ASSERT_TRUE(r.ok()) << codec << ": " << r.error().message();
    const auto& f = r->front().second;
    ASSERT_EQ(f.height(), 2500u) << codec;
    EXPECT_EQ(cells(f)[2499], (std::vector<std::string>{"2499", "row 2499"})) << codec;
  }
}

TEST(AvroRows, RowLimitStopsDecoding) {
  struct Case {
    std::optional<std::size_t> max_rows;
    std::size_t rows;
  };
  // The limits fall around block borders of 700 rows: 701 needs exactly one row of the second
  // block, and 5000 is more than the file holds, so all 2,500 rows come back. A limit of 0 must
  // still give both columns.
  for (auto c : {Case{0, 0}, Case{1, 1}, Case{701, 701}, Case{5000, 2500}}) {
    auto r = read_avro(ROW_SCHEMA, many_rows(2500), "deflate", c.max_rows, 700);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->front().second.height(), c.rows);
    EXPECT_EQ(r->front().second.width(), 2u);
  }
}

// Batches of 700 rows out of blocks of 1,000 records: batches end inside blocks and span two of them, and the
// frame made of them holds every row in order, as the reader makes it.
TEST(AvroRows, BatchesOfManyRows) {
  testing::TempFolder folder;
  std::string file = folder.path("data.avro");
  Json spec = {{"schema", ROW_SCHEMA}, {"records", many_rows(2500)}, {"codec", "null"}, {"block_records", 1000}};
  testing::make_avro(spec.dump(), file);
  std::string bytes = testing::read_bytes(file);
  // Reads from memory with 700 rows to a batch. The block size of 1,000 is no multiple of that, so
  // the two kinds of border don't coincide.
  auto table = avro::read_container(engine::ByteSource::memory(bytes), std::nullopt, std::nullopt, 700);
  ASSERT_TRUE(table.ok()) << table.error().message();
  std::vector<std::int64_t> lengths;
  for (const auto& batch : table->batches) lengths.push_back(batch->length);
  // 2,500 rows are three full batches and a rest of 400. The second batch holds rows 700 to 1399
  // and crosses the block border at 1000; the third holds rows 1400 to 2099 and crosses the one at
  // 2000.
  EXPECT_EQ(lengths, (std::vector<std::int64_t>{700, 700, 700, 400}));
  ArrowArrayStream stream;
  // The table is moved into the stream here, so the batch lengths have to be collected before this
  // line.
  arrow::export_stream(std::move(*table), &stream);
  auto f = engine::import_arrow_stream(&stream);
  ASSERT_TRUE(f.ok()) << f.error().message();
  ASSERT_EQ(f->height(), 2500u);
  auto rows = f->row_window(0, 2500);
  ASSERT_TRUE(rows.ok());
  for (std::size_t r = 0; r < rows->size(); ++r) {
    // ASSERT stops at the first wrong row; a single shifted row would otherwise report every row
    // after it.
    ASSERT_EQ(testing::cell_text((*rows)[r][0]), std::to_string(r));
    ASSERT_EQ(testing::cell_text((*rows)[r][1]), "row " + std::to_string(r));
  }
}

// Avro's zigzag varint of a non-negative number.
std::string varint(std::uint64_t n) {
  std::string out;
  // Zigzag maps a non-negative n to 2n. The number then goes out seven bits at a time, lowest
  // first, with the top bit set on each byte that has another after it. For example, 100 becomes
  // 200 and is written as C8 01.
  for (n <<= 1; n >= 0x80; n >>= 7) out += static_cast<char>((n & 0x7F) | 0x80);
  return out + static_cast<char>(n);
}

TEST(AvroRows, InvalidTextBecomesReplacementCharacters) {
  testing::TempFolder folder;
  std::string file = folder.path("t.avro");
  // The writer refuses invalid text, so a file with a "bytes" value gets a schema that calls it a string.
  Json spec = {{"schema", record({field("s", "bytes")})},
               {"records", Json::parse(R"([{"s": {"$hex": "61ff62e282"}}])")}};
  testing::make_avro(spec.dump(), file);
  std::string bytes = testing::read_bytes(file);
  // "avro.schema" is 11 characters long, so this is the position just after the metadata key,
  // where the varint length of the schema text starts. The text itself begins at the first brace.
  std::size_t at = bytes.find("avro.schema") + 11;
  std::size_t text_at = bytes.find('{', at);
  std::size_t length = 0;
  // Reads the length back, the reverse of varint: each byte gives seven bits, lowest first. The
  // mask drops the continuation bit and also the high bits that a negative char gets when it is
  // widened.
  for (int shift = 0; at < text_at; ++at, shift += 7) length |= (static_cast<std::size_t>(bytes[at]) & 0x7F) << shift;
  // Undoes the zigzag doubling, which leaves the plain byte count.
  length >>= 1;
  std::string schema = bytes.substr(text_at, length);
  // Avro stores bytes and strings alike, as a length and then the data, so the records stay valid
  // when only the schema changes. The new name is one character longer, so the length in front of
  // the schema must be written anew.
  schema.replace(schema.find("\"bytes\""), 7, "\"string\"");
  // The key is searched for again because the loop above has moved at past the length.
  bytes =
      bytes.substr(0, bytes.find("avro.schema") + 11) + varint(schema.size()) + schema + bytes.substr(text_at + length);
  testing::write_bytes(file, bytes);
  auto r = AvroToDataFrame{}.read(input::File{file});
  ASSERT_TRUE(r.ok()) << r.error().message();
  // The lone FF gives one U+FFFD. E2 82, a three-byte character cut short, gives two, one for each
  // byte. The literal is split before "b" because that letter would otherwise be read as another
  // hex digit of the escape.
  EXPECT_EQ(cells(r->front().second), (Rows{{"a\xEF\xBF\xBD"
                                             "b\xEF\xBF\xBD\xEF\xBF\xBD"}}));
}

TEST(AvroRows, InMemoryInputReadsLikeTheFile) {
  testing::TempFolder folder;
  std::string file = folder.path("d.avro");
  testing::make_avro(Json{{"schema", ROW_SCHEMA}, {"records", many_rows(10)}, {"codec", "snappy"}}.dump(), file);
  testing::PipeInput pipe(testing::read_bytes(file));
  // The limit of 3 applies to this input as well, leaving rows 0 to 2 of the ten.
  auto r = AvroToDataFrame{3}.read(input::File{pipe.path()});
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(cells(r->front().second), (Rows{{"0", "row 0"}, {"1", "row 1"}, {"2", "row 2"}}));
}

class AvroFailures : public ::testing::Test {
protected:
  void SetUp() override {
    // Fifty records at 20 to a block make blocks of 20, 20 and 10, so damage at the end of the
    // file is met only after earlier blocks. The codec is named in the header, where a test alters
    // it.
    testing::make_avro(
        Json{{"schema", ROW_SCHEMA}, {"records", many_rows(50)}, {"codec", "deflate"}, {"block_records", 20}}.dump(),
        folder_.path("good.avro"));
    good_ = testing::read_bytes(folder_.path("good.avro"));
  }
  // Gives the error message for a file of these bytes. An unexpected success is recorded as a
  // failure and yields an empty string, so error() isn't called on a good result. Each call
  // overwrites the same bad.avro.
  std::string fails(const std::string& bytes) {
    std::string file = folder_.path("bad.avro");
    testing::write_bytes(file, bytes);
    auto r = AvroToDataFrame{}.read(input::File{file});
    EXPECT_FALSE(r.ok());
    return r.ok() ? "" : r.error().message();
  }
  testing::TempFolder folder_;
  std::string good_;
};

TEST_F(AvroFailures, EachDamageHasItsError) {
  // "Obj" is one byte short of the four-byte magic, and it must fail just as an empty file does.
  EXPECT_EQ(fails(""), fails("Obj"));
  EXPECT_NE(fails("PAR1....").find("not an Avro object container file"), std::string::npos);
  // Five bytes less cut into the 16-byte sync marker that closes the last block. The next check,
  // at 40 bytes, ends inside the header, since the schema text alone is longer than that.
  EXPECT_NE(fails(good_.substr(0, good_.size() - 5)).find("truncated"), std::string::npos);
  EXPECT_NE(fails(good_.substr(0, 40)).find("truncated"), std::string::npos);
  std::string sync = good_;
  // The last byte belongs to the final block's sync marker, which then differs from the one in the
  // header.
  sync[sync.size() - 1] ^= 0x55;
  EXPECT_NE(fails(sync).find("sync marker"), std::string::npos);
  std::string codec = good_;
  // The replacement has the same length, so the length stored in front of the codec name stays
  // right and only the name is wrong.
  codec.replace(codec.find("deflate"), 7, "deflat3");
  EXPECT_NE(fails(codec).find("\"deflat3\" is not supported"), std::string::npos);
  EXPECT_EQ(AvroToDataFrame{}.read(input::File{folder_.path("missing.avro")}).error().message(),
            "No such file or directory (os error 2)");
}

TEST_F(AvroFailures, RecursiveTypesAreRefused) {
  Json node = {{"type", "record"},
               {"name", "Node"},
               {"fields", {field("v", "int"), field("next", Json::array({"null", "Node"}))}}};
  // The only record ends the chain at once with a null, so the refusal must come from the schema
  // and not from the depth of the data.
  auto r = read_avro(record({field("head", node)}), Json::parse(R"([{"head": {"v": 1, "next": null}}])"));
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message().find("\"Node\" contains itself"), std::string::npos);
}

// Every single-byte change and every cut of a small file either reads or fails: never a crash or a hang.
TEST_F(AvroFailures, DamagedBytesNeverCrash) {
  // The schema has a map, an array and two unions, so changed bytes also hit item counts, text
  // lengths and branch numbers. Without compression they reach the decoder as they are.
  testing::make_avro(
      Json{{"schema",
            record({field("m", {{"type", "map"}, {"values", Json::array({"null", "string"})}}),
                    field("a", {{"type", "array"}, {"items", "double"}}), field("e", Json::array({"int", "string"}))})},
           {"records", Json::parse(R"([{"m": {"k": "v"}, "a": [1.5], "e": 1}, {"m": {}, "a": [], "e": "x"}])")},
           {"codec", "null"}}
          .dump(),
      folder_.path("small.avro"));
  std::string small = testing::read_bytes(folder_.path("small.avro"));
  // The file ends with its sync marker, and the first place where those 16 bytes occur is the end
  // of the header. A cut just behind it is the one cut that may succeed.
  std::size_t header_end = small.find(small.substr(small.size() - 16)) + 16;  // a header alone is an empty file
  std::string file = folder_.path("mutant.avro");
  for (std::size_t i = 0; i < small.size(); ++i) {
    // In a varint, 0x01 changes the sign of a zigzag number, 0x80 makes the number run on or end
    // early, and 0xFF inverts the whole byte.
    for (unsigned char flip : {0x01, 0x80, 0xFF}) {
      std::string bytes = small;
      bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ flip);
      testing::write_bytes(file, bytes);
      // The result is dropped because some changes, such as one inside a text, still leave a
      // readable file.
      static_cast<void>(AvroToDataFrame{}.read(input::File{file}));
    }
    // Keeps the first i bytes, from none up to all but the last. The check below relies on the
    // records fitting in one block: a cut between two blocks would be a complete file too.
    testing::write_bytes(file, small.substr(0, i));
    if (i != header_end) {
      EXPECT_FALSE(AvroToDataFrame{}.read(input::File{file}).ok()) << "cut at " << i;
    }
  }
}

}  // namespace
}  // namespace velmor::readers
