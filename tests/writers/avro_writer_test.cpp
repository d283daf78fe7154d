/*
 * Writes query results as Avro files and checks them from the bytes upwards. Small files are
 * compared with a header and block built by hand; larger ones are read by Python's Avro library,
 * and one also by avsc, through scripts that print JSON. Both the fixture's writer and its Python
 * reader use the one file out.avro, so a read sees the latest write. Column names get a table of
 * their own, since Avro allows fewer names than a query does.
 */
#include "writers/avro_writer.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/frame_builder.hpp"
#include "engine/row_batches.hpp"
#include "support/case_printer.hpp"
#include "writer_testing.hpp"
#include "writers/avro_encoding.hpp"

namespace velmor::writers {
namespace {

using testing_support::query;
using testing_support::read_bytes;

class AvroWriter : public testing_support::ScratchFolder {
protected:
  // Only the block test passes its own block_rows; the others take the writer's default.
  std::string write(const engine::Frame& frame, std::size_t block_rows = avro_block_rows) {
    Status s = write_avro(file("out.avro"), frame, block_rows);
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().message());
    return read_bytes(path("out.avro"));
  }
  // Needs a write before it in the same test. A failed script gives a null JSON value.
  nlohmann::json python_read() {
    auto r = testing_support::python("avro_read.py", testing_support::shell_quote(path("out.avro").string()));
    EXPECT_EQ(r.status, 0) << r.out;
    return r.status == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
  }
};

// Builds what precedes the sync marker: the magic, then a map with one entry. Avro stores lengths
// and counts as zigzag numbers, which doubles the positive ones: 1 entry is 02 and 11 bytes are
// 22, or 0x16. The closing zero ends the map. There is no avro.codec entry, which means
// uncompressed blocks.
std::string header(const std::string& schema) {
  std::string out("Obj\x01", 4);
  out += '\x02';  // one entry
  out += '\x16';  // 11 bytes of key
  out += "avro.schema";
  avro::append_bytes(out, schema);
  out += '\0';
  return out;
}

TEST_F(AvroWriter, FileBytesExactly) {
  std::string bytes = write(query("SELECT * FROM (VALUES (1, 'ab'), (NULL, NULL)) t(n, s)"));
  std::string head = header(
      "{\"type\":\"record\",\"name\":\"Row\",\"fields\":[{\"name\":\"n\",\"type\":[\"null\",\"int\"]},"
      "{\"name\":\"s\",\"type\":[\"null\",\"string\"]}]}");
  // After the header come the 16-byte sync marker, one byte each for row count and block size, 8
  // bytes of rows, and the marker again.
  ASSERT_EQ(bytes.size(), head.size() + 16 + 2 + 8 + 16);
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  // The marker is read from the file, since its value is not fixed here; the block must end with
  // the same one.
  std::string sync = bytes.substr(head.size(), 16);
  // Two rows in 8 bytes: (branch 1, 1), (branch 1, "ab"), then two nulls.
  std::string block = std::string(
                          "\x04\x10\x02\x02\x02\x04"
                          "ab"
                          "\0\0",
                          10) +
                      sync;
  // Traced: 04 is 2 rows and 10 is 8 bytes; 02 02 is branch 1 and the value 1; 02 04 is branch 1
  // and length 2, then "ab"; 00 00 are two null branches. The literal is split before "ab" because
  // those letters would be read as hex digits, and it has an explicit length because it contains
  // NULs.
  EXPECT_EQ(bytes.substr(head.size() + 16), block);
}

TEST_F(AvroWriter, EncodingOfNumbers) {
  // Zigzag maps n to 2n, and a negative n to -2n - 1, then writes seven bits a byte, lowest first.
  // So -64 becomes 127 and fits in one byte, while 64 becomes 128 and needs two. The minimum
  // becomes 2^64 - 1, which takes ten bytes.
  struct Case {
    std::int64_t value;
    std::string bytes;
  } cases[] = {{0, std::string(1, '\0')},
               {-1, "\x01"},
               {1, "\x02"},
               {-64, "\x7f"},
               {64, "\x80\x01"},
               {std::numeric_limits<std::int64_t>::min(), "\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01"}};
  for (const auto& c : cases) {
    std::string out;
    avro::append_long(out, c.value);
    EXPECT_EQ(out, c.bytes) << c.value;
  }
}

TEST_F(AvroWriter, EmptyFrames) {
  std::string bytes = write(query("SELECT 1 AS a WHERE false"));
  std::string head =
      header("{\"type\":\"record\",\"name\":\"Row\",\"fields\":[{\"name\":\"a\",\"type\":[\"null\",\"int\"]}]}");
  // Without rows no block is written, not even an empty one.
  EXPECT_EQ(bytes.size(), head.size() + 16);  // the header alone
  auto js = python_read();
  EXPECT_EQ(js["records"], nlohmann::json::array());
  auto no_columns = query("SELECT 1 AS a FROM range(3)").select_columns({});
  ASSERT_TRUE(no_columns.ok());
  write(*no_columns);
  js = python_read();
  // Records without fields take no bytes, so only the block's row count can tell the reader that
  // there are three.
  EXPECT_EQ(js["records"],
            nlohmann::json({nlohmann::json::object(), nlohmann::json::object(), nlohmann::json::object()}));
}

// Apache Avro's own Python reader: the schema we state, no codec entry, and every value back.
TEST_F(AvroWriter, PythonReadsEveryType) {
  auto frame = query(
      "SELECT * FROM (VALUES (true, -5::TINYINT, 70000::INTEGER, -9007199254740993::BIGINT, 65535::USMALLINT, "
      "4294967295::UINTEGER, 18446744073709551615::UBIGINT, -170141183460469231731687303715884105727::HUGEINT, "
      "1.5::FLOAT, 0.1::DOUBLE, 'text é', '\\x00\\xFF'::BLOB, DATE '2024-02-29', "
      "TIMESTAMPTZ '2024-01-02 03:04:05.123456+00', TIMESTAMP '2024-01-02 03:04:05', TIME '12:34:56.5', "
      "-12.34::DECIMAL(10,2), INTERVAL 90 SECONDS, 'b'::ENUM('a', 'b'), [1, NULL], {'x': 1, 'y': 'z'}), "
      "(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
      "NULL, NULL, NULL)) "
      "t(b, i8, i32, i64, u16, u32, u64, i128, f32, f64, s, bin, d, tz, ts, tm, dec, dur, e, l, st)");
  write(frame);
  auto js = python_read();
  ASSERT_FALSE(js.is_null());
  // The script lists the keys of the file's metadata; a codec entry would show up here.
  EXPECT_EQ(js["meta"], nlohmann::json({"avro.schema"}));
  EXPECT_EQ(js["blocks"], 1);
  nlohmann::json types;
  // Keyed by column name, so the checks below do not depend on column order.
  for (const auto& f : js["schema"]["fields"]) types[f["name"].get<std::string>()] = f["type"];
  auto nullable = [](nlohmann::json t) { return nlohmann::json::array({"null", t}); };
  auto logical = [](const char* base, const char* name) {
    return nlohmann::json{{"type", base}, {"logicalType", name}};
  };
  auto decimal = [](int p, int s) {
    return nlohmann::json{{"type", "bytes"}, {"logicalType", "decimal"}, {"precision", p}, {"scale", s}};
  };
  EXPECT_EQ(js["schema"]["name"], "Row");
  EXPECT_EQ(types["b"], nullable("boolean"));
  EXPECT_EQ(types["i8"], nullable("int"));
  EXPECT_EQ(types["u16"], nullable("int"));
  // 4294967295 exceeds Avro's 32-bit int, so this column widens to long, while 65535 above still
  // fits an int.
  EXPECT_EQ(types["u32"], nullable("long"));
  // The largest value has 20 digits and does not fit a signed 64-bit long, so the column becomes a
  // decimal of scale 0. HUGEINT needs 39 digits in the same way.
  EXPECT_EQ(types["u64"], nullable(decimal(20, 0)));
  EXPECT_EQ(types["i128"], nullable(decimal(39, 0)));
  EXPECT_EQ(types["f32"], nullable("float"));
  EXPECT_EQ(types["bin"], nullable("bytes"));
  EXPECT_EQ(types["d"], nullable(logical("int", "date")));
  EXPECT_EQ(types["tz"], nullable(logical("long", "timestamp-micros")));
  // Without a time zone the value is a local time and not an instant, so it has a logical type of
  // its own.
  EXPECT_EQ(types["ts"], nullable(logical("long", "local-timestamp-micros")));
  EXPECT_EQ(types["tm"], nullable(logical("long", "time-micros")));
  EXPECT_EQ(types["dec"], nullable(decimal(10, 2)));
  EXPECT_EQ(types["e"], nullable("string"));
  EXPECT_EQ(types["l"], nullable(nlohmann::json{{"type", "array"}, {"items", nullable("int")}}));
  // Index 1 is the branch beside "null". Avro wants record names to be distinct within a schema,
  // so the nested record cannot be Row again.
  EXPECT_EQ(types["st"][1]["name"], "Row_1");
  // Values appear as the script prints them: wide integers and decimals as strings, which keeps
  // every digit, and bytes as x and hex. The local timestamp is in microseconds since 1970, and
  // the interval of 90 seconds is 90000000 microseconds.
  nlohmann::json first = {{"b", true},
                          {"i8", -5},
                          {"i32", 70000},
                          {"i64", -9007199254740993LL},
                          {"u16", 65535},
                          {"u32", 4294967295LL},
                          {"u64", "18446744073709551615"},
                          {"i128", "-170141183460469231731687303715884105727"},
                          {"f32", 1.5},
                          {"f64", 0.1},
                          {"s", "text é"},
                          {"bin", "x00ff"},
                          {"d", "2024-02-29"},
                          {"tz", "2024-01-02 03:04:05.123456+00:00"},
                          {"ts", 1704164645000000LL},
                          {"tm", "12:34:56.500000"},
                          {"dec", "-12.34"},
                          {"dur", 90000000},
                          {"e", "b"},
                          {"l", {1, nullptr}},
                          {"st", {{"x", 1}, {"y", "z"}}}};
  nlohmann::json second;
  // The second row has the same keys, each with null.
  for (const auto& [key, value] : first.items()) second[key] = nullptr;
  EXPECT_EQ(js["records"], nlohmann::json({first, second}));
}

// Blocks of two of the engine's batches: two full ones and a block of the last row.
TEST_F(AvroWriter, OneBlockPerChunk) {
  const std::size_t batch = engine::row_batch_capacity();
  // With a batch of 2048 rows, for example, this gives 8193 rows in blocks of 4096, 4096 and 1.
  // The capacity is asked for at run time so that the block limit stays a multiple of it.
  const std::size_t rows = 4 * batch + 1;
  write(query("SELECT range AS n FROM range(" + std::to_string(rows) + ")"), 2 * batch);
  auto js = python_read();
  ASSERT_FALSE(js.is_null());
  EXPECT_EQ(js["blocks"], 3);
  ASSERT_EQ(js["records"].size(), rows);
  EXPECT_EQ(js["records"][rows - 1], (nlohmann::json{{"n", rows - 1}}));
}

TEST_F(AvroWriter, NullTypedColumnIsNull) {
  auto builder = engine::FrameBuilder::create({{"nothing", engine::TypeId::Null}, {"a", engine::TypeId::Int64}});
  ASSERT_TRUE(builder.ok());
  // Only column 1 of row 0 gets a value; the null-typed column has none to set.
  builder->set_int64(1, 0, 1);
  ASSERT_TRUE(builder->append_batch(1).ok());
  auto frame = builder->finish();
  ASSERT_TRUE(frame.ok());
  write(*frame);
  auto js = python_read();
  // The type is plain "null" and not a union, since there is no other branch to choose.
  EXPECT_EQ(js["schema"]["fields"][0]["type"], "null");
  EXPECT_EQ(js["records"], nlohmann::json({{{"nothing", nullptr}, {"a", 1}}}));
}

// One naming case: the columns go in together, because a name may depend on those before it.
// PrintTo is brought into this namespace because GoogleTest looks it up in the parameter type's
// own.
struct NameCase {
  const char* name;
  std::vector<std::string> columns;
  std::vector<std::string> written;
};

using velmor::testing_support::PrintTo;

class AvroNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(AvroNames, AreValidAndDistinct) { EXPECT_EQ(avro::field_names(GetParam().columns), GetParam().written); }

// Replacement goes by character: ö and ß take two bytes each but give one underscore each. Earlier
// columns win a collision. "x y" takes x_y_2 and "x-y" takes x_y_3, so the later column that is
// really called x_y_2 has to become x_y_2_2. The case name becomes part of the test's name, so it
// may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, AvroNames,
    ::testing::Values(
        NameCase{"ValidNamesStay", {"a", "_b", "C9"}, {"a", "_b", "C9"}},
        NameCase{"OtherCharactersBecomeUnderscores", {"x y", "a-b.c", "größe"}, {"x_y", "a_b_c", "gr__e"}},
        NameCase{"LeadingDigitGetsAnUnderscore", {"1x", "2"}, {"_1x", "_2"}},
        NameCase{"EmptyNameIsAnUnderscore", {""}, {"_"}},
        NameCase{"CollisionsAreNumbered", {"x_y", "x y", "x-y", "x_y_2"}, {"x_y", "x_y_2", "x_y_3", "x_y_2_2"}},
        NameCase{"CaseMakesNamesDistinct", {"a", "A"}, {"a", "A"}}),
    [](const ::testing::TestParamInfo<NameCase>& p) { return std::string(p.param.name); });

// avsc refuses a schema with an invalid name; python-avro reads the records. The original names stay in "doc".
TEST_F(AvroWriter, StrictReadersTakeNamesThatWereNotAvroNames) {
  write(query("SELECT 1 AS \"x y\", 2 AS \"1x\", 3 AS x_y, {'a b': 4} AS st"));
  auto tool = ::velmor::testing_support::node_test_tool("avsc");
  ASSERT_TRUE(tool.missing.empty()) << tool.missing;
  auto r = testing_support::run("TEST_TOOLS_DIR=" + testing_support::shell_quote(tool.dir) + " node " +
                                testing_support::shell_quote(std::string(VELMOR_WRITER_SCRIPTS) + "/avsc_read.js") +
                                " " + testing_support::shell_quote(path("out.avro").string()));
  ASSERT_EQ(r.status, 0) << r.out;
  auto read = nlohmann::json::parse(r.out);
  // A field has "doc" only if its name changed. The third column was valid but collided with the
  // first, so it has one, while st does not.
  EXPECT_EQ(read["fields"], nlohmann::json::parse(R"([{"name": "x_y", "doc": "x y"}, {"name": "_1x", "doc": "1x"},
                                                      {"name": "x_y_2", "doc": "x_y"}, {"name": "st"}])"));
  // Names inside a struct are converted as well: 'a b' comes back as a_b.
  EXPECT_EQ(read["records"], nlohmann::json::parse(R"([{"x_y": 1, "_1x": 2, "x_y_2": 3, "st": {"a_b": 4}}])"));
  auto js = python_read();
  EXPECT_EQ(js["records"], read["records"]);
}

TEST_F(AvroWriter, EmptyColumnNamesGetOne) {
  auto frame = query("SELECT 1 AS a, 2 AS b").rename_column(1, "");
  ASSERT_TRUE(frame.ok());
  write(*frame);
  auto js = python_read();
  // An empty column name is filled in by position, counted from 1, so the column at index 1
  // becomes column_2. This differs from field_names, which turns an empty name into an underscore.
  EXPECT_EQ(js["records"], nlohmann::json({{{"a", 1}, {"column_2", 2}}}));
}

}  // namespace
}  // namespace velmor::writers
