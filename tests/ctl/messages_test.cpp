// Round trips of every message, the addressing rules, specs from parsed commands, and the repair of replies.

#include <gtest/gtest.h>

#include "ctl/codec.hpp"
#include "ctl/types.hpp"
#include "ctl_testing.hpp"

namespace velmor::ctl {
namespace {

using engine::DataType;
using engine::TypeId;
using engine::Value;

// Sends each sample through the encoder and decoder and marks its variant index as seen. A message
// type added to CtlMessage without a sample in every_message fails in the last loop, so the
// coverage cannot shrink unnoticed.
TEST(Messages, EveryVariantRoundTrips) {
  auto messages = every_message();
  std::vector<bool> seen(std::variant_size_v<CtlMessage>, false);
  for (const auto& m : messages) {
    seen[m.index()] = true;
    Bytes bytes = encoded(m);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], m.index()) << "the variant index comes first";
    auto back = decode_ctl_message(bytes);
    ASSERT_TRUE(back.ok()) << codec_error_name(back.error()) << " for " << ::testing::PrintToString(m);
    EXPECT_EQ(*back, m);
  }
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << "no sample of variant " << i;
}

TEST(Messages, EmptyCatalogueAndNoTabsAreEmptyContainers) {
  // The first byte is the variant index, 3 and 9 here, and the next is the 1 given as the first
  // field. An empty container then takes a single zero byte; the last zero of TabsReply is its
  // third field.
  EXPECT_EQ(hex(encoded(SchemaReply{1, {}})), "03 01 00");
  EXPECT_EQ(hex(encoded(TabsReply{1, {}, 0})), "09 01 00 00");
}

// Both tables have a column "x" but with different types, so a decoder that mixed the columns of
// separate tables would return the wrong dtype for one of them.
TEST(Messages, SchemaMapsArePerTable) {
  sql::TableInfo a, b;
  a.origin = b.origin = readers::origin::User{};
  a.schema.insert("x", {TypeId::Int64, 1, 0, Value::int64(1), Value::int64(2)});
  b.schema.insert("x", {TypeId::String, 2, 0, Value::string("p"), Value::string("q")});
  SchemaReply reply{1, {}};
  reply.schema.insert("a", a);
  reply.schema.insert("b", b);
  auto back = decode_ctl_message(encoded(reply));
  ASSERT_TRUE(back.ok());
  const auto& schema = std::get<SchemaReply>(*back).schema;
  EXPECT_EQ(schema.find("a")->schema.find("x")->dtype, DataType(TypeId::Int64));
  EXPECT_EQ(schema.find("b")->schema.find("x")->dtype, DataType(TypeId::String));
}

TEST(Messages, ALargeSchemaDecodesInOrder) {
  sql::TableInfo wide;
  wide.origin = readers::origin::Stdin{};
  // The columns run from c0 to c19999, and each has a typed null as minimum beside a default Value
  // as maximum, so both kinds of missing statistic are covered at this size.
  for (int i = 0; i < 20000; ++i)
    wide.schema.append_new("c" + std::to_string(i), {TypeId::Int32, 4, 0, Value::null(TypeId::Int32), Value()});
  SchemaReply reply{1, {}};
  reply.schema.insert("t", wide);
  auto back = decode_ctl_message(encoded(reply));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, CtlMessage(reply));
}

TEST(Messages, AddressingRules) {
  // A PsRequest names no process, so there is no pid to return.
  EXPECT_EQ(message_pid(PsRequest{}), std::nullopt);
  EXPECT_EQ(message_pid(ExportReply{9, Failure{"x"}}), 9u);
  EXPECT_TRUE(is_request(RowsRequest{}));
  EXPECT_FALSE(is_request(RowsReply{}));

  // Without a pid a request is meant for whichever process receives it; with one, only the process
  // of that number may act on it.
  EXPECT_TRUE(is_addressed_to(PsRequest{}, 7));
  EXPECT_TRUE(is_addressed_to(SqlRequest{7, "q"}, 7));
  EXPECT_FALSE(is_addressed_to(SqlRequest{8, "q"}, 7));
  EXPECT_FALSE(is_addressed_to(SqlReply{7, TableShape{}}, 7)) << "replies are never acted on";

  // A reply matches when its kind belongs to the request and its pid is the one asked. PsRequest
  // names no pid, so a PsReply from any process answers it.
  EXPECT_TRUE(is_reply_to(SqlReply{7, TableShape{}}, SqlRequest{7, "q"}));
  EXPECT_FALSE(is_reply_to(SqlReply{8, TableShape{}}, SqlRequest{7, "q"})) << "another process";
  EXPECT_FALSE(is_reply_to(FilterReply{7, TableShape{}}, SqlRequest{7, "q"})) << "another kind";
  // Equal pids and kinds are not enough: the first argument has to be a reply.
  EXPECT_FALSE(is_reply_to(SqlRequest{7, "q"}, SqlRequest{7, "q"}));
  EXPECT_TRUE(is_reply_to(PsReply{123}, PsRequest{}));
  EXPECT_TRUE(is_reply_to(PsReply{456}, PsRequest{}));
  EXPECT_FALSE(is_reply_to(SchemaRequest{7}, PsReply{7})) << "a reply answers nothing";
}

// Checks that options set on a parsed command arrive in the matching spec field and that untouched
// options keep their defaults, such as the quote character '"'. The 5 in common does not become
// part of the spec; only the path does.
TEST(Messages, SpecsFollowTheParsedCommands) {
  import_format::Csv csv;
  csv.common = {5, "rel/a.csv"};
  csv.separator = U';';
  csv.truncate_ragged_lines = true;
  csv.max_rows = 7;
  EXPECT_EQ(import_spec_of(csv), ImportSpec(import_spec::Csv{"rel/a.csv", U';', U'"', false, false, true, 7}));
  import_format::Fwf fwf;
  fwf.common = {5, "f.txt"};
  fwf.widths = "1,2";
  fwf.separator_length = 3;
  fwf.no_header = true;
  // The one true flag in the expected value comes from no_header, which is carried over without
  // being inverted.
  EXPECT_EQ(import_spec_of(fwf), ImportSpec(import_spec::Fwf{"f.txt", "1,2", 3, false, true}));
  import_format::Sqlite sqlite;
  sqlite.common = {5, "d.db"};
  sqlite.sqlite_key = "k";
  EXPECT_EQ(import_spec_of(sqlite), ImportSpec(import_spec::Sqlite{"d.db", "k"}));
  // Fixes the position of Html within ImportSpec, so inserting an alternative ahead of it fails
  // here.
  EXPECT_EQ(import_spec_of(import_format::Html{{5, "h"}}).index(), 10u);

  export_format::Tsv tsv;
  tsv.common = {5, "out.tsv"};
  tsv.no_header = true;
  // The path is passed in separately and replaces the relative one in common: "out.tsv" in the
  // command, "/abs/out.tsv" in the spec.
  EXPECT_EQ(export_spec_of(tsv, "/abs/out.tsv"), ExportSpec(export_spec::Tsv{"/abs/out.tsv", U'"', true}));
  EXPECT_EQ(export_spec_of(export_format::Avro{{5, "x"}}, "/abs/x"), ExportSpec(export_spec::Avro{"/abs/x"}));
  // A format added to the commands without a matching spec, or the other way round, stops the
  // build.
  static_assert(std::variant_size_v<ImportSpec> == std::variant_size_v<CtlImportFormat>);
  static_assert(std::variant_size_v<ExportSpec> == std::variant_size_v<CtlExportFormat>);
}

// Repair has to be the identity on messages that already encode, otherwise passing a good message
// through it would alter data.
TEST(Repair, EncodableMessagesStayAsTheyAre) {
  for (const auto& m : every_message()) {
    auto repaired = make_encodable(m);
    EXPECT_EQ(repaired, m) << hex(encoded(repaired)) << "\n" << hex(encoded(m));
  }
}

// Puts invalid bytes into the origin path, table name, column name and a string statistic; each
// bad byte must become U+FFFD, the bytes EF BF BD, while valid text such as "ok" is untouched.
TEST(Repair, TextsAndPathsBecomeValidUtf8) {
  sql::TableInfo info;
  info.origin = readers::origin::File{"/d/caf\xE9.csv"};
  // The name is split into two literals because "d" is a hex digit and would be taken into the
  // \xFF escape.
  info.schema.insert(
      "b\xFF"
      "d",
      {TypeId::String, 0, 0, Value::string("\xC3"), Value::string("ok")});
  SchemaReply schema{1, {}};
  schema.schema.insert("t\xFF", info);
  auto repaired = make_encodable(schema);
  auto back = decode_ctl_message(encoded(repaired));
  ASSERT_TRUE(back.ok());
  // Read by position, because the names have changed and the inserted keys would no longer be
  // found.
  const auto& [name, table] = std::get<SchemaReply>(*back).schema.at_position(0);
  EXPECT_EQ(name, "t\xEF\xBF\xBD");
  EXPECT_EQ(table.origin, readers::TableOrigin(readers::origin::File{"/d/caf\xEF\xBF\xBD.csv"}));
  const auto& [column, stats] = table.schema.at_position(0);
  EXPECT_EQ(column,
            "b\xEF\xBF\xBD"
            "d");
  EXPECT_EQ(stats.min, Value::string("\xEF\xBF\xBD"));
  EXPECT_EQ(stats.max, Value::string("ok"));

  // The same replacement applies to the JSON text of a rows page, to an exported path and to a
  // failure's message.
  EXPECT_EQ(make_encodable(RowsReply{1, RowsPage{0, 1, "[\"\xFF\"]"}}),
            CtlMessage(RowsReply{1, RowsPage{0, 1, "[\"\xEF\xBF\xBD\"]"}}));
  EXPECT_EQ(make_encodable(ExportReply{1, std::string("/\xFF")}),
            CtlMessage(ExportReply{1, std::string("/\xEF\xBF\xBD")}));
  EXPECT_EQ(make_encodable(SqlReply{1, Failure{"\xFF"}}), CtlMessage(SqlReply{1, Failure{"\xEF\xBF\xBD"}}));
}

// Builds a type of the given depth, counting the Int64 leaf as one level: nested_lists(3) is a
// list of lists of Int64. A depth of 1 or less gives plain Int64.
DataType nested_lists(int levels) {
  DataType t = TypeId::Int64;
  for (int i = 1; i < levels; ++i) t = DataType::list(t);
  return t;
}

TEST(Repair, ScalarsWithoutAFormBecomeNullsAndDeepTypesAreCut) {
  auto st = DataType::structure({{"a", TypeId::Int8}, {"n\xFF", TypeId::String}});
  sql::TableInfo info;
  info.origin = readers::origin::User{};
  // Neither statistic can be encoded: a BinaryOffset value has no form, and 1000 is outside the
  // Int8 range of -128 to 127.
  info.schema.insert("odd", {TypeId::BinaryOffset, 0, 0, Value(TypeId::BinaryOffset, std::string("x")),
                             Value(TypeId::Int8, std::int64_t{1000})});
  // The column type is five levels too deep, while the type of its null minimum sits exactly at
  // the limit.
  info.schema.insert("deep", {nested_lists(kMaxNesting + 5), 0, 0, Value::null(nested_lists(kMaxNesting)), Value()});
  info.schema.insert(
      "struct",
      {st, 0, 0, Value(st, std::vector<Value>{Value(TypeId::Int8, std::int64_t{300}), Value::string("s")}), Value()});
  SchemaReply schema{1, {}};
  schema.schema.insert("t", info);
  // Shows that the message really is refused as built, so the successful decode below is the work
  // of the repair.
  ASSERT_FALSE(encode_ctl_message(schema).ok());
  auto repaired = make_encodable(schema);
  auto back = decode_ctl_message(encoded(repaired));
  ASSERT_TRUE(back.ok());
  const auto& columns = std::get<SchemaReply>(*back).schema.at_position(0).second.schema;

  const auto& odd = *columns.find("odd");
  EXPECT_EQ(odd.dtype, DataType(TypeId::BinaryOffset)) << "the type itself has a form";
  EXPECT_EQ(odd.min, Value::null(TypeId::BinaryOffset));
  // The null keeps the type of the value it replaces, here Int8, not the type of the column.
  EXPECT_EQ(odd.max, Value::null(TypeId::Int8));

  const auto& deep = *columns.find("deep");
  // The expected type has kMaxNesting levels in total: one list fewer than that around an Unknown
  // leaf. With a limit of 3 it would be a list of lists of Unknown.
  DataType cut = TypeId::Unknown;
  for (int i = 1; i < kMaxNesting; ++i) cut = DataType::list(cut);
  EXPECT_EQ(deep.dtype, cut) << deep.dtype.name();
  EXPECT_TRUE(deep.min.is_null());

  const auto& structure = *columns.find("struct");
  // The bad field name has to be repaired in the column's dtype and in the dtype carried by the
  // struct value alike, or the two would no longer agree.
  auto repaired_type = DataType::structure({{"a", TypeId::Int8}, {"n\xEF\xBF\xBD", TypeId::String}});
  EXPECT_EQ(structure.dtype, repaired_type);
  EXPECT_EQ(structure.min, Value(repaired_type, std::vector<Value>{Value::null(TypeId::Int8), Value::string("s")}))
      << "only the field without a form is lost";
}

TEST(Repair, AUrlOriginThatDoesNotParseIsKeptAsItsText) {
  sql::TableInfo info;
  info.origin = readers::origin::Url{"not a url"};
  SchemaReply schema{1, {}};
  schema.schema.insert("t", info);
  auto refused = encode_ctl_message(schema);
  ASSERT_FALSE(refused.ok()) << "the receiver would refuse it";
  EXPECT_EQ(refused.error().alternate(), "the message cannot be encoded: the origin \"not a url\" is not a URL");
  auto repaired = make_encodable(schema);
  // The text survives, but under the File origin, which takes any valid text and so can be
  // encoded.
  EXPECT_EQ(std::get<SchemaReply>(repaired).schema.find("t")->origin,
            readers::TableOrigin(readers::origin::File{"not a url"}));
  EXPECT_TRUE(decode_ctl_message(encoded(repaired)).ok());
}

TEST(Repair, RequestsAreRepairedTooWhenAsked) {
  // 0xD800 is a surrogate, not a character that UTF-8 can carry, so the separator is replaced by
  // U+FFFD just as the bad byte in the path is.
  auto repaired = make_encodable(ImportRequest{1, import_spec::Csv{"a\xFF", 0xD800, U'"', false, false, false, {}}});
  EXPECT_EQ(repaired,
            CtlMessage(ImportRequest{1, import_spec::Csv{"a\xEF\xBF\xBD", 0xFFFD, U'"', false, false, false, {}}}));
}

}  // namespace
}  // namespace velmor::ctl
