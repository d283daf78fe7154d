// Exact bytes of messages, and every way a payload can fail to decode.

#include <gtest/gtest.h>

#include "ctl/codec.hpp"
#include "ctl_testing.hpp"
#include "support/case_printer.hpp"

namespace velmor::ctl {
namespace {

using velmor::testing_support::PrintTo;

// One message with its whole encoding. The name becomes the tail of the GoogleTest case name, so
// it must be unique within its list and hold nothing but letters, digits or underscores.
struct Vector {
  const char* name;
  CtlMessage message;
  // Literal bytes, not the encoder's output, so a layout change made to encoder and decoder alike
  // still fails here.
  Bytes bytes;
};

// Encodes as 05 and the five letters of the path, 01 2C for the comma, 01 22 for the quote, 00
// three times for the flags and a last 00 for the absent number.
import_spec::Csv plain_csv() { return {"a.csv", U',', U'"', false, false, false, std::nullopt}; }

// A payload starts with the index of its message, then holds the fields in order with no names or
// padding. Numbers are varints, seven bits to a byte with the lowest first, and the high bit is
// set while more bytes follow. So 300, which is 2 * 128 + 44, becomes 0xAC (44 + 0x80) and 0x02,
// and 1000, which is 7 * 128 + 104, becomes 0xE8 and 0x07.
std::vector<Vector> vectors() {
  // Texts and characters carry their length in UTF-8 bytes, so U+00E9 is 02 C3 A9. Lists start
  // with their count, optionals with 00 for absent or 01 for present, outcomes with 00 for success
  // or 01 for failure. RmTabReplySome therefore ends in 01 00, a present zero, while
  // TabSwitchReplyNone ends in a lone 00. The largest pid puts 28 bits in four bytes and the last
  // 4 in a fifth, 0x0F; the largest index puts 63 bits in nine bytes and the last one in a tenth,
  // 0x01.
  return {
      {"PsRequestIsTheIndexAlone", PsRequest{}, {0x00}},
      {"PsReplyFrom300", PsReply{300}, {0x01, 0xAC, 0x02}},
      {"SqlRequestAbc", SqlRequest{5, "abc"}, {0x04, 0x05, 0x03, 0x61, 0x62, 0x63}},
      {"SqlReplySuccess", SqlReply{7, TableShape{2, 3}}, {0x05, 0x07, 0x00, 0x02, 0x03}},
      {"SqlReplyFailure", SqlReply{7, Failure{"no"}}, {0x05, 0x07, 0x01, 0x02, 0x6E, 0x6F}},
      {"ImportCsv",
       ImportRequest{5, plain_csv()},
       {0x06, 0x05, 0x00, 0x05, 0x61, 0x2E, 0x63, 0x73, 0x76, 0x01, 0x2C, 0x01, 0x22, 0x00, 0x00, 0x00, 0x00}},
      {"ImportCsvWithEveryOption",
       ImportRequest{5, import_spec::Csv{"a", U'\u00E9', U'\U0001F600', true, true, true, 1000}},
       {0x06, 0x05, 0x00, 0x01, 0x61, 0x02, 0xC3, 0xA9, 0x04, 0xF0, 0x9F, 0x98, 0x80, 0x01, 0x01, 0x01, 0x01, 0xE8,
        0x07}},
      {"ImportFwf",
       ImportRequest{1, import_spec::Fwf{"f", "2,3", 2, true, false}},
       {0x06, 0x01, 0x06, 0x01, 0x66, 0x03, 0x32, 0x2C, 0x33, 0x02, 0x01, 0x00}},
      {"ImportSqliteWithKey",
       ImportRequest{1, import_spec::Sqlite{"d", "k"}},
       {0x06, 0x01, 0x07, 0x01, 0x64, 0x01, 0x01, 0x6B}},
      {"ImportMarkdown", ImportRequest{1, import_spec::Markdown{"m"}}, {0x06, 0x01, 0x0B, 0x01, 0x6D}},
      {"ImportReplyTables",
       ImportReply{2, std::vector<std::string>{"a", "a_2"}},
       {0x07, 0x02, 0x00, 0x02, 0x01, 0x61, 0x03, 0x61, 0x5F, 0x32}},
      {"TabsReplyEmpty", TabsReply{9, {}, 0}, {0x09, 0x09, 0x00, 0x00}},
      {"TabsReplyOneView",
       TabsReply{9, {TabInfo{{ViewInfo{{{"x", engine::TypeId::Int64}}, 3, 40, {"Table", "t"}}}}}, 0},
       concat({{0x09, 0x09, 0x01, 0x01, 0x01, 0x01, 0x78, 0x09, 0x03, 0x28},
               text_bytes("Table"),
               text_bytes("t"),
               {0x00}})},
      {"TabSwitchRequest", TabSwitchRequest{1, 300}, {0x0A, 0x01, 0xAC, 0x02}},
      {"TabSwitchReplyNone", TabSwitchReply{1, std::nullopt}, {0x0B, 0x01, 0x00}},
      {"RmTabReplySome", RmTabReply{1, 0}, {0x0D, 0x01, 0x01, 0x00}},
      {"RowSelectRequest", RowSelectRequest{1, 7}, {0x0E, 0x01, 0x07}},
      {"RowsRequestBothAbsent", RowsRequest{1, std::nullopt, std::nullopt}, {0x10, 0x01, 0x00, 0x00}},
      {"RowsReplyPage", RowsReply{1, RowsPage{5, 9, "[]"}}, {0x11, 0x01, 0x00, 0x05, 0x09, 0x02, 0x5B, 0x5D}},
      {"FilterRequest", FilterRequest{1, "a"}, {0x12, 0x01, 0x01, 0x61}},
      {"OrderReplyFailure", OrderReply{1, Failure{""}}, {0x17, 0x01, 0x01, 0x00}},
      {"ExportTsv",
       ExportRequest{1, export_spec::Tsv{"/p", U'\'', true}},
       {0x18, 0x01, 0x01, 0x02, 0x2F, 0x70, 0x01, 0x27, 0x01}},
      {"ExportMarkdown", ExportRequest{1, export_spec::Markdown{"/m"}}, {0x18, 0x01, 0x07, 0x02, 0x2F, 0x6D}},
      {"ExportReplyPath", ExportReply{1, std::string("/p")}, {0x19, 0x01, 0x00, 0x02, 0x2F, 0x70}},
      {"LargestPid", PsReply{0xFFFFFFFF}, {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
      {"LargestIndex",
       TabSwitchRequest{1, ~0ULL},
       {0x0A, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
  };
}

class Vectors : public ::testing::TestWithParam<Vector> {};

TEST_P(Vectors, EncodeToTheseBytesAndBack) {
  // Compared as hex text, so that a mismatch prints two strings that can be read side by side.
  EXPECT_EQ(hex(encoded(GetParam().message)), hex(GetParam().bytes));
  // Decodes the literal bytes rather than the encoding made above, so the two directions are
  // checked independently.
  auto decoded = decode_ctl_message(GetParam().bytes);
  ASSERT_TRUE(decoded.ok()) << codec_error_name(decoded.error());
  EXPECT_EQ(*decoded, GetParam().message);
}

// The generator runs when GoogleTest registers the cases, before any test body; the lambda
// replaces the default numeric suffixes with the names from the table.
INSTANTIATE_TEST_SUITE_P(Messages, Vectors, ::testing::ValuesIn(vectors()),
                         [](const ::testing::TestParamInfo<Vector>& c) { return std::string(c.param.name); });

// A payload that decodes although the encoder would write other bytes for the same message. It can
// be tested in the decoding direction alone, since encoding the message gives the shorter or
// cleaner form.
struct Lenient {
  const char* name;
  Bytes bytes;
  CtlMessage message;
};

class LenientDecoding : public ::testing::TestWithParam<Lenient> {};

TEST_P(LenientDecoding, Accepts) {
  auto decoded = decode_ctl_message(GetParam().bytes);
  ASSERT_TRUE(decoded.ok()) << codec_error_name(decoded.error());
  EXPECT_EQ(*decoded, GetParam().message);
}

// Overlong varints are accepted while they stay within the byte limit of their type: AC 82 80 80
// 00 is 44 + 2 * 128 with three empty groups, so still 300 in five bytes. Bytes left over after
// the last field are ignored. A character field may hold a longer text, of which the first scalar
// counts, so 02 61 62 gives 'a'.
INSTANTIATE_TEST_SUITE_P(
    Payloads, LenientDecoding,
    ::testing::Values(Lenient{"LongerThanNeededIndex", {0x80, 0x00}, PsRequest{}},
                      Lenient{"LongerThanNeededPid", {0x01, 0xAC, 0x82, 0x80, 0x80, 0x00}, PsReply{300}},
                      Lenient{"TrailingBytesAfterPsRequest", {0x00, 0xFF, 0xFF}, PsRequest{}},
                      Lenient{"TrailingBytesAfterPsReply", {0x01, 0xAC, 0x02, 0x99}, PsReply{300}},
                      Lenient{"CharFromTheFirstScalarOfItsText",
                              {0x06, 0x05, 0x00, 0x01, 0x61, 0x02, 0x61, 0x62, 0x01, 0x22, 0x00, 0x00, 0x00, 0x00},
                              ImportRequest{5, import_spec::Csv{"a", U'a', U'"', false, false, false, {}}}},
                      Lenient{"RepeatedKeyKeepsFirstPlaceAndLastValue",
                              concat({{0x03, 0x01, 0x03},
                                      text_bytes("a"),
                                      {0x02, 0x01, 0, 0, 0, 0},
                                      text_bytes("b"),
                                      {0x02, 0x02, 0, 0, 0, 0},
                                      text_bytes("a"),
                                      {0x03, 0x03, 0, 0, 0, 0}}),
                              [] {
                                // The payload lists a with height 1, b with height 2, then a again
                                // with height 3. The expected map is built by inserting a before
                                // b, with a already holding the origin and height of its second
                                // entry.
                                SchemaReply r{1, {}};
                                sql::TableInfo a, b;
                                a.origin = readers::origin::User{};
                                a.height = 3;
                                b.origin = readers::origin::Stdin{};
                                b.height = 2;
                                r.schema.insert("a", a);
                                r.schema.insert("b", b);
                                return CtlMessage(r);
                              }()}),
    [](const ::testing::TestParamInfo<Lenient>& c) { return std::string(c.param.name); });

// A payload the decoder must refuse, with the kind of error it must give. The kind matters as much
// as the refusal, because it shows which check stopped the decoding.
struct Broken {
  const char* name;
  Bytes bytes;
  CodecError error;
};

class Refused : public ::testing::TestWithParam<Broken> {};

TEST_P(Refused, WithThisError) {
  auto decoded = decode_ctl_message(GetParam().bytes);
  // The message is printed only if decoding succeeded, so the dereference never touches a failed
  // result.
  ASSERT_FALSE(decoded.ok()) << ::testing::PrintToString(*decoded);
  // Compares the names of the kinds rather than the enum values, so that a failure prints words.
  EXPECT_STREQ(codec_error_name(decoded.error()), codec_error_name(GetParam().error));
}

// Begins a CSV import up to and including its path; the options start at the length of the
// separator. With 01 2C 01 22 02 the separator and the quote are read first, and the 02 lands on
// the first flag.
Bytes csv_import_with(Bytes options) { return concat({{0x06, 0x05, 0x00}, text_bytes("a.csv"), options}); }

// A SchemaReply of one table "t" from a URL origin.
Bytes url_schema(const std::string& url) {
  // The URL is the one doubtful part. The zeros after it complete the table, so a refusal comes
  // from the URL and not from input that ended early.
  return concat({{0x03, 0x01, 0x01}, text_bytes("t"), {0x00}, text_bytes(url), {0, 0, 0, 0, 0}});
}

// A TabsReply of one view whose one column has the given data-type form.
Bytes tabs_with_dtype(Bytes form) {
  // Same layout as TabsReplyOneView, with counts of one tab, one view and one column before the
  // column's name. What follows the form is complete, so a bad form is refused for its own value.
  return concat({{0x09, 0x01, 0x01, 0x01, 0x01},
                 text_bytes("c"),
                 form,
                 {0x00, 0x00},
                 text_bytes("Table"),
                 text_bytes("t"),
                 {0x00}});
}

// The cases sit on the edges of the checks. The last message index is 0x19, so 0x1A is the first
// refused. A fifth pid byte of 0x10 would set bit 32, and a tenth index byte of 0x02 would set bit
// 64. A character length above four bytes is refused before the input is measured, so FF 01 (255)
// gives InvalidChar, while a length of 3 with two bytes left gives InputEnded. Huge text lengths
// and counts must end as InputEnded, not as a huge allocation.
INSTANTIATE_TEST_SUITE_P(
    Payloads, Refused,
    ::testing::Values(
        Broken{"Empty", {}, CodecError::InputEnded},
        Broken{"IndexPastTheLastMessage", {0x1A}, CodecError::InvalidValue},
        Broken{"HugeIndex", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, CodecError::InvalidValue},
        Broken{"IndexCutShort", {0x80}, CodecError::InputEnded}, Broken{"MissingPid", {0x01}, CodecError::InputEnded},
        Broken{"PidWithTooManyBitsInItsFifthByte", {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x10}, CodecError::VarintTooLong},
        Broken{"PidLongerThanFiveBytes", {0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, CodecError::VarintTooLong},
        Broken{"IndexWithTooManyBitsInItsTenthByte",
               {0x0A, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02},
               CodecError::VarintTooLong},
        Broken{"IndexLongerThanTenBytes",
               {0x0A, 0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00},
               CodecError::VarintTooLong},
        Broken{"BoolTwo", csv_import_with({0x01, 0x2C, 0x01, 0x22, 0x02, 0x00, 0x00, 0x00}), CodecError::InvalidBool},
        Broken{"OptionTagTwo", {0x0B, 0x05, 0x02}, CodecError::InvalidOptionTag},
        Broken{"OptionCutShort", {0x0B, 0x05}, CodecError::InputEnded},
        Broken{"OutcomeIndexTwo", {0x05, 0x07, 0x02}, CodecError::InvalidValue},
        Broken{"CharOfFiveBytes", csv_import_with({0x05, 0x61, 0x61, 0x61, 0x61, 0x61}), CodecError::InvalidChar},
        Broken{"CharOfHugeLength", csv_import_with({0xFF, 0x01}), CodecError::InvalidChar},
        Broken{"EmptyChar", csv_import_with({0x00}), CodecError::InvalidChar},
        Broken{"CharNotUtf8", csv_import_with({0x01, 0xFF}), CodecError::InvalidChar},
        Broken{"CharCutShort", csv_import_with({0x03, 0xE2, 0x82}), CodecError::InputEnded},
        Broken{"TextWithAStrayContinuationByte", {0x04, 0x05, 0x02, 0x61, 0x80}, CodecError::InvalidUtf8},
        Broken{"TextWithASurrogate", {0x04, 0x05, 0x03, 0xED, 0xA0, 0x80}, CodecError::InvalidUtf8},
        Broken{"TextLongerThanTheRest", {0x04, 0x05, 0x05, 0x61}, CodecError::InputEnded},
        Broken{"TextOfHugeLength",
               {0x04, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
               CodecError::InputEnded},
        Broken{"ListOfHugeCount", {0x07, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x01, 0x61}, CodecError::InputEnded},
        Broken{"MapOfHugeCount",
               {0x03, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
               CodecError::InputEnded},
        Broken{"ImportFormatPastTheLast", {0x06, 0x05, 0x0C, 0x01, 0x61}, CodecError::InvalidValue},
        Broken{"ExportFormatPastTheLast", {0x18, 0x05, 0x08, 0x01, 0x61}, CodecError::InvalidValue},
        Broken{"OriginPastTheLast", concat({{0x03, 0x01, 0x01}, text_bytes("t"), {0x04}}), CodecError::InvalidValue},
        Broken{"UrlOriginThatIsNoUrl", url_schema("not a url"), CodecError::InvalidValue},
        Broken{"UrlOriginWithoutHost", url_schema("https://"), CodecError::InvalidValue},
        Broken{"TimeUnitThree", tabs_with_dtype({0x12, 0x03, 0x00}), CodecError::InvalidValue},
        Broken{"DurationUnitThree", tabs_with_dtype({0x13, 0x03}), CodecError::InvalidValue},
        Broken{"CategoricalPhysicalThree", tabs_with_dtype({0x1A, 0x00, 0x00, 0x03}), CodecError::InvalidValue},
        Broken{"UnknownKindFour", tabs_with_dtype({0x19, 0x04}), CodecError::InvalidValue},
        Broken{"DataTypePastTheLast", tabs_with_dtype({0x1D}), CodecError::InvalidValue},
        Broken{"DecimalPrecisionBeyondTheEngine", tabs_with_dtype({0x1C, 0xAC, 0x02, 0x00}), CodecError::InvalidValue},
        Broken{"EnumWithoutASeries", tabs_with_dtype({0x1B, 0x03, 0x01, 0x02, 0x03}), CodecError::InvalidValue},
        Broken{"MessageCutInsideADataType",
               {0x09, 0x01, 0x01, 0x01, 0x01, 0x01, 0x63, 0x16, 0x09},
               CodecError::InputEnded}),
    [](const ::testing::TestParamInfo<Broken>& c) { return std::string(c.param.name); });

// Paths can hold arbitrary bytes on Linux, but the wire carries UTF-8 text, so encoding must fail
// rather than send a changed path.
TEST(Encoding, PathsThatAreNotUtf8CannotBeEncoded) {
  sql::TableInfo from_bad_path;
  // A lone 0xE9 is a lead byte that needs two continuation bytes, and the dot is not one. The dot
  // also ends the hex escape, which would swallow a following hex digit.
  from_bad_path.origin = readers::origin::File{"/data/caf\xE9.csv"};
  SchemaReply schema{1, {}};
  schema.schema.insert("t", from_bad_path);
  const CtlMessage messages[] = {
      ExportRequest{1, export_spec::Csv{"/tmp/\xFF.csv", U',', U'"', false}},
      ExportRequest{1, export_spec::Parquet{"/tmp/\xFF.parquet"}},
      ExportReply{1, std::string("/tmp/\xFF.csv")},
      schema,
  };
  // The same rule is checked for export requests, for the path in a reply and for a file origin
  // nested in a schema.
  for (const auto& m : messages) {
    auto bytes = encode_ctl_message(m);
    ASSERT_FALSE(bytes.ok()) << ::testing::PrintToString(m);
    // The plain message stays general; the alternate form adds the cause after a colon.
    EXPECT_EQ(bytes.error().message(), "the message cannot be encoded");
    // These three bytes are U+FFFD, the replacement character, so the path in the error is itself
    // valid UTF-8.
    EXPECT_NE(bytes.error().alternate().find("\xEF\xBF\xBD"), std::string::npos) << "shown repaired";
    EXPECT_TRUE(bytes.error().alternate().ends_with("is not valid UTF-8")) << bytes.error().alternate();
  }
}

// Unlike a path, another text may be a secret such as a database key, so its error must say what
// is wrong without quoting it.
TEST(Encoding, TextsMustBeUtf8AndTheirErrorsDoNotShowThem) {
  // A non-ASCII path passes as long as it is valid: E2 82 AC is the euro sign.
  EXPECT_TRUE(encode_ctl_message(ImportRequest{1, import_spec::Excel{"/tmp/\xE2\x82\xAC.xlsx"}}).ok());
  auto key = encode_ctl_message(ImportRequest{1, import_spec::Sqlite{"a.db", "secret\xFF"}});
  ASSERT_FALSE(key.ok());
  // An exact comparison, so any part of the key leaking into the error would fail here.
  EXPECT_EQ(key.error().alternate(), "the message cannot be encoded: a text is not valid UTF-8");
  EXPECT_FALSE(encode_ctl_message(SqlReply{1, Failure{"bad \xFF byte"}}).ok());
  // 0xD800 is a surrogate, which has no UTF-8 form, so a character field can fail to encode too.
  EXPECT_FALSE(encode_ctl_message(ImportRequest{1, import_spec::Csv{"a", 0xD800, U'"', false, false, false, {}}}).ok());
}

}  // namespace
}  // namespace velmor::ctl
