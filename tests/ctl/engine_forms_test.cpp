// Every data-type form and scalar form, in bytes and back, and the limits on series payloads.

#include "ctl/engine_forms.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ctl_testing.hpp"
#include "support/case_printer.hpp"

namespace velmor::ctl {
namespace {

using engine::DataType;
using engine::Field;
using engine::TimeUnit;
using engine::TypeId;
using engine::Value;
using engine::Wide;
using velmor::testing_support::PrintTo;

// A failed write is recorded and the bytes written so far are still returned, so the caller's
// comparison shows how far the writer got.
Bytes type_bytes(const DataType& t) {
  WireWriter w;
  auto status = write_data_type(w, t);
  EXPECT_TRUE(status.ok()) << status.error().alternate();
  return w.buffer();
}

Bytes value_bytes(const Value& v) {
  WireWriter w;
  auto status = write_scalar(w, v);
  EXPECT_TRUE(status.ok()) << status.error().alternate();
  return w.buffer();
}

// The bytes serve twice: as the expected output of the writer and as the input of the reader.
struct TypeCase {
  const char* name;
  DataType dtype;
  Bytes bytes;
};

std::vector<TypeCase> type_cases() {
  std::vector<TypeCase> cases;
  // The order matters: a name's position is both its TypeId value and its wire byte. Int64 stands
  // at position 9 and is written as 09, String at 14 as 0E. An entry put in the middle would shift
  // all that follow.
  const char* plain[] = {"Boolean", "UInt8",   "UInt16", "UInt32", "UInt64",       "UInt128",
                         "Int8",    "Int16",   "Int32",  "Int64",  "Int128",       "Float16",
                         "Float32", "Float64", "String", "Binary", "BinaryOffset", "Date"};
  for (std::uint8_t i = 0; i < std::size(plain); ++i) cases.push_back({plain[i], static_cast<TypeId>(i), {i}});
  // The run of plain bytes ends at Date, 0x11. The forms 0x12 and 0x13 carry a unit, 0x15 and 0x16
  // an inner type, so Time and Null are given by hand.
  cases.push_back({"Time", TypeId::Time, {0x14}});
  cases.push_back({"Null", TypeId::Null, {0x17}});
  cases.push_back({"DatetimeNs", DataType::datetime(TimeUnit::Nanoseconds), {0x12, 0x00, 0x00}});
  // Reads as form 12, unit 02, zone present 01, length 03, then "UTC". Without a zone the tag is
  // 00 and nothing follows it, as in the case above.
  cases.push_back({"DatetimeMsInUtc",
                   DataType::datetime(TimeUnit::Milliseconds, "UTC"),
                   {0x12, 0x02, 0x01, 0x03, 0x55, 0x54, 0x43}});
  cases.push_back({"DurationUs", DataType::duration(TimeUnit::Microseconds), {0x13, 0x01}});
  cases.push_back({"ListOfListsOfInt64", DataType::list(DataType::list(TypeId::Int64)), {0x15, 0x15, 0x09}});
  cases.push_back({"ArrayOfThreeInt8", DataType::array(TypeId::Int8, 3), {0x16, 0x06, 0x03}});
  // After the field count 02, each field is its name with a length and then its type: 01 61 08 is
  // "a" as Int32, and 00 0E is an empty name as String.
  cases.push_back({"Struct",
                   DataType::structure({{"a", TypeId::Int32}, {"", TypeId::String}}),
                   {0x18, 0x02, 0x01, 0x61, 0x08, 0x00, 0x0E}});
  cases.push_back({"EmptyStruct", DataType::structure({}), {0x18, 0x00}});
  cases.push_back({"Unknown", TypeId::Unknown, {0x19, 0x03}});
  // The two zero bytes are an empty name and an empty namespace; the last byte is the physical
  // type, 02 for U32.
  cases.push_back({"Categorical", TypeId::Categorical, {0x1A, 0x00, 0x00, 0x02}});
  cases.push_back({"Decimal", DataType::decimal(38, 10), {0x1C, 0x26, 0x0A}});
  return cases;
}

class TypeForms : public ::testing::TestWithParam<TypeCase> {};

TEST_P(TypeForms, WriteTheseBytesAndReadBack) {
  EXPECT_EQ(hex(type_bytes(GetParam().dtype)), hex(GetParam().bytes));
  // Reads the expected bytes and not the writer's output, so a mistake made alike in writer and
  // reader cannot cancel out.
  WireReader r(GetParam().bytes);
  DataType back = read_data_type(r);
  ASSERT_TRUE(r.ok()) << codec_error_name(r.error());
  EXPECT_EQ(back, GetParam().dtype);
  // Leftover bytes would be taken for the start of the next field when the type sits inside a
  // message.
  EXPECT_EQ(r.remaining(), 0u);
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Every, TypeForms, ::testing::ValuesIn(type_cases()),
                         [](const ::testing::TestParamInfo<TypeCase>& c) { return std::string(c.param.name); });

// Only the form byte is pinned, because the categories follow as a series payload whose framing is
// left to the round trip. An empty category list must work as well.
TEST(TypeForms, EnumCarriesItsCategoriesAsASeries) {
  for (const auto& categories : {std::vector<std::string>{}, std::vector<std::string>{"lo", "", "h\xC3\xAF"}}) {
    auto t = DataType::enumeration(categories);
    Bytes bytes = type_bytes(t);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0x1B);
    WireReader r(bytes);
    EXPECT_EQ(read_data_type(r), t);
    EXPECT_TRUE(r.ok() && r.remaining() == 0);
  }
}

TEST(TypeForms, KindsTheEngineDoesNotKeepAreReadAndDropped) {
  // The reader has to consume the extra parts although it drops them, hence the check that nothing
  // remains. Writing such a type again would not give these bytes, so the test goes in one
  // direction only.
  const Bytes forms[] = {
      {0x19, 0x00, 0x05},  // Unknown Int with an i128
      {0x19, 0x01},
      {0x19, 0x02},
      {0x1A, 0x01, 0x6E, 0x02, 0x6E, 0x73, 0x00},  // Categorical "n" in "ns", U8
  };
  for (const auto& bytes : forms) {
    WireReader r(bytes);
    DataType t = read_data_type(r);
    EXPECT_TRUE(r.ok()) << hex(bytes);
    EXPECT_EQ(r.remaining(), 0u) << hex(bytes);
    EXPECT_TRUE(t.id() == TypeId::Unknown || t.id() == TypeId::Categorical);
  }
}

// Three levels give 15 15 09, a list of lists of Int64. The innermost type counts as a level, so
// levels must be at least 1; zero would turn into a huge size.
Bytes nested_lists(int levels) {
  Bytes bytes(static_cast<std::size_t>(levels - 1), 0x15);
  bytes.push_back(0x09);
  return bytes;
}

// Builds the type that nested_lists encodes for the same number of levels: one is plain Int64,
// three wraps it twice.
DataType nested_list_type(int levels) {
  DataType t = TypeId::Int64;
  for (int i = 1; i < levels; ++i) t = DataType::list(t);
  return t;
}

// The limit itself is accepted and one more is refused, by reader and writer alike, so that
// neither side produces what the other rejects.
TEST(TypeForms, NestingIsCappedOnBothSides) {
  Bytes deepest_bytes = nested_lists(kMaxNesting), too_deep_bytes = nested_lists(kMaxNesting + 1),
        hostile_bytes = nested_lists(1'000'000);
  WireReader deepest(deepest_bytes);
  EXPECT_EQ(read_data_type(deepest), nested_list_type(kMaxNesting));
  EXPECT_TRUE(deepest.ok());

  WireReader too_deep(too_deep_bytes);
  read_data_type(too_deep);
  EXPECT_EQ(too_deep.error(), CodecError::InvalidValue);
  WireWriter w;
  EXPECT_FALSE(write_data_type(w, nested_list_type(kMaxNesting + 1)).ok());

  // A hostile payload nested far deeper must fail the same way, without exhausting the stack.
  WireReader hostile(hostile_bytes);
  read_data_type(hostile);
  EXPECT_EQ(hostile.error(), CodecError::InvalidValue);
}

// Sign extension to 128 bits, low word first: a negative number fills the high word with ones, so
// -1 becomes two words of all ones.
Wide wide(std::int64_t v) { return Wide{static_cast<std::uint64_t>(v), v < 0 ? ~0ULL : 0ULL}; }

struct ScalarCase {
  const char* name;
  Value value;
  Bytes bytes;
};

// The last byte comes on top of the n copies: repeated(0xFF, 9, 0x01) is ten bytes long.
Bytes repeated(std::uint8_t b, std::size_t n, std::uint8_t last) {
  Bytes out(n, b);
  out.push_back(last);
  return out;
}

// Scalar forms are numbered apart from type forms: Int64 is 04 in front of a value but 09 as a
// type. A null is 00 followed by a type form, so both numberings meet in one encoding.
std::vector<ScalarCase> scalar_cases() {
  auto dt = DataType::datetime(TimeUnit::Milliseconds, "UTC");
  auto st = DataType::structure({{"a", TypeId::Int8}, {"b", TypeId::String}});
  // Integers wider than a byte are written seven bits at a time, low bits first, and signed ones
  // are zigzagged before that: 300 becomes 600, which gives D8 04, and -1 becomes 1. Int8 and
  // UInt8 stay one raw byte. The 64-bit extremes need ten bytes, the last holding one bit; the
  // 128-bit ones need nineteen, the last holding two. Float16 sends its bits 3E00 the same way, as
  // 80 7C, while Float32 and Float64 are fixed-width and little-endian. The decimal -12345 becomes
  // 24689, or F1 C0 01, followed by precision and scale.
  return {
      {"NullKeepsItsType", Value::null(TypeId::Int64), {0x00, 0x09}},
      {"NullOfANestedType", Value::null(DataType::list(TypeId::String)), {0x00, 0x15, 0x0E}},
      {"Int8", Value(TypeId::Int8, std::int64_t{-1}), {0x01, 0xFF}},
      {"Int16", Value(TypeId::Int16, std::int64_t{-2}), {0x02, 0x03}},
      {"Int32MinusOne", Value(TypeId::Int32, std::int64_t{-1}), {0x03, 0x01}},
      {"Int32One", Value(TypeId::Int32, std::int64_t{1}), {0x03, 0x02}},
      {"Int64", Value::int64(300), {0x04, 0xD8, 0x04}},
      {"Int64Min", Value::int64(std::numeric_limits<std::int64_t>::min()), concat({{0x04}, repeated(0xFF, 9, 0x01)})},
      {"Int128Min", Value(TypeId::Int128, Wide{0, 1ULL << 63}), concat({{0x05}, repeated(0xFF, 18, 0x03)})},
      {"Int128Max", Value(TypeId::Int128, Wide{~0ULL, ~0ULL >> 1}), concat({{0x05, 0xFE}, repeated(0xFF, 17, 0x03)})},
      {"UInt8", Value(TypeId::UInt8, std::uint64_t{255}), {0x06, 0xFF}},
      {"UInt16", Value(TypeId::UInt16, std::uint64_t{65535}), {0x07, 0xFF, 0xFF, 0x03}},
      {"UInt32", Value(TypeId::UInt32, std::uint64_t{0}), {0x08, 0x00}},
      {"UInt64", Value(TypeId::UInt64, ~0ULL), concat({{0x09}, repeated(0xFF, 9, 0x01)})},
      {"UInt128", Value(TypeId::UInt128, Wide{~0ULL, ~0ULL}), concat({{0x0A}, repeated(0xFF, 18, 0x03)})},
      {"Float16", Value(TypeId::Float16, 1.5), {0x0B, 0x80, 0x7C}},
      {"Float32", Value(TypeId::Float32, 1.5), {0x0C, 0x00, 0x00, 0xC0, 0x3F}},
      {"Float64", Value::float64(-2.0), {0x0D, 0, 0, 0, 0, 0, 0, 0, 0xC0}},
      {"Boolean", Value::boolean(true), {0x0F, 0x01}},
      {"String", Value::string("h\xC3\xA9"), {0x10, 0x03, 0x68, 0xC3, 0xA9}},
      {"Binary", Value(TypeId::Binary, std::string("\0\xFF", 2)), {0x11, 0x02, 0x00, 0xFF}},
      {"Date", Value(TypeId::Date, std::int64_t{-1}), {0x12, 0x01}},
      {"Datetime", Value(dt, std::int64_t{1}), {0x13, 0x02, 0x02, 0x01, 0x03, 0x55, 0x54, 0x43}},
      {"DatetimeWithoutZone",
       Value(DataType::datetime(TimeUnit::Nanoseconds), std::int64_t{-1}),
       {0x13, 0x01, 0x00, 0x00}},
      {"Duration", Value(DataType::duration(TimeUnit::Nanoseconds), std::int64_t{-3}), {0x14, 0x05, 0x00}},
      {"Time", Value(TypeId::Time, std::int64_t{1}), {0x15, 0x02}},
      {"Decimal", Value(DataType::decimal(10, 2), wide(-12345)), {0x17, 0xF1, 0xC0, 0x01, 0x0A, 0x02}},
      {"Categorical", Value(TypeId::Categorical, std::string("x")), {0x18, 0x01, 0x78, 0x00, 0x00, 0x02}},
      {"Struct",
       Value(st, std::vector<Value>{Value(TypeId::Int8, std::int64_t{1}), Value::null(TypeId::String)}),
       {0x1A, 0x02, 0x01, 0x61, 0x01, 0x01, 0x01, 0x62, 0x00, 0x0E}},
  };
}

class ScalarForms : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(ScalarForms, WriteTheseBytesAndReadBack) {
  EXPECT_EQ(hex(value_bytes(GetParam().value)), hex(GetParam().bytes));
  WireReader r(GetParam().bytes);
  Value back = read_scalar(r);
  ASSERT_TRUE(r.ok()) << codec_error_name(r.error());
  EXPECT_EQ(back, GetParam().value);
  EXPECT_EQ(r.remaining(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Every, ScalarForms, ::testing::ValuesIn(scalar_cases()),
                         [](const ::testing::TestParamInfo<ScalarCase>& c) { return std::string(c.param.name); });

// For values that hold a series, whose bytes are not spelled out here. Equality is left to the
// caller; this checks that reading succeeds and uses up the bytes.
Value round_trip(const Value& v) {
  Bytes bytes = value_bytes(v);
  WireReader r(bytes);
  Value back = read_scalar(r);
  EXPECT_TRUE(r.ok()) << codec_error_name(r.error()) << " for " << hex(bytes);
  EXPECT_EQ(r.remaining(), 0u);
  return back;
}

TEST(ScalarForms, SeriesValuesRoundTrip) {
  auto list = DataType::list(TypeId::Int64);
  auto nested = DataType::list(DataType::structure({{"s", TypeId::String}}));
  auto array = DataType::array(TypeId::Float64, 2);
  auto enumeration = DataType::enumeration({"lo", "mid", "hi"});
  // Covers a null among elements, an empty list, structs inside a list and both ends of an enum.
  // The position matters: values[4], the enum with index 2, is used again below.
  const Value values[] = {
      Value(list, std::vector<Value>{Value::int64(1), Value::null(TypeId::Int64), Value::int64(-9)}),
      Value(list, std::vector<Value>{}),
      Value(nested, std::vector<Value>{Value(nested.inner(), std::vector<Value>{Value::string("x")})}),
      Value(array, std::vector<Value>{Value::float64(0.5), Value::float64(2)}),
      Value(enumeration, std::uint64_t{2}),
      Value(enumeration, std::uint64_t{0}),
  };
  for (const auto& v : values) EXPECT_EQ(round_trip(v), v);
  Bytes bytes = value_bytes(values[4]);
  EXPECT_EQ(hex({bytes.begin(), bytes.begin() + 2}), "19 02") << "the index comes before the categories";
}

// Ties go to the even neighbour: 1.00048828125 lies midway between 3C00 and 3C01 and drops to
// 3C00, while 1.00146484375 lies midway between 3C01 and 3C02 and rises to 3C02. The largest
// finite half is 65504; 65520 is midway to the next step and becomes infinity. The smallest
// subnormal is 5.96e-08, and 2.98e-08 is just under half of it, so it becomes zero.
TEST(ScalarForms, HalfFloatsRoundToNearestEven) {
  struct Case {
    double in;
    std::uint16_t bits;
  } cases[] = {{0.0, 0x0000},      {-0.0, 0x8000},         {1.0, 0x3C00},           {65504.0, 0x7BFF},
               {65520.0, 0x7C00},  {1e10, 0x7C00},         {-INFINITY, 0xFC00},     {5.960464477539063e-08, 0x0001},
               {2.98e-08, 0x0000}, {1.0009765625, 0x3C01}, {1.00048828125, 0x3C00}, {1.00146484375, 0x3C02}};
  for (const auto& c : cases) {
    EXPECT_EQ(half_from_double(c.in), c.bits) << c.in;
    // Only inputs that a half holds exactly can come back equal, so the rounded ones and those
    // with all exponent bits set are left out. Negative zero compares equal to zero, so its sign
    // is checked through the bits alone.
    if ((c.bits & 0x7C00) != 0x7C00 && c.in != 2.98e-08 && c.in != 1.00048828125 && c.in != 1.00146484375) {
      EXPECT_EQ(double_from_half(c.bits), c.in) << c.bits;
    }
  }
  // NaN is unequal to itself, so EXPECT_EQ would fail even on a correct result.
  EXPECT_TRUE(std::isnan(double_from_half(half_from_double(NAN))));
  EXPECT_EQ(double_from_half(0xFC00), -INFINITY);
}

struct BadValue {
  const char* name;
  Value value;
};

TEST(ScalarForms, ValuesWithoutAFormCannotBeWritten) {
  auto enumeration = DataType::enumeration({"a"});
  auto st = DataType::structure({{"a", TypeId::Int8}});
  // These rely on Value accepting a payload that does not fit its type, which leaves the check to
  // the writer. The enum has one category, so index 1 is the first bad one, and the struct has one
  // field but gets no value. BinaryOffset can be written as a type but has no scalar form.
  const BadValue values[] = {
      {"Int8OutOfRange", Value(TypeId::Int8, std::int64_t{200})},
      {"Int32OutOfRange", Value(TypeId::Int32, std::int64_t{1} << 40)},
      {"DateOutOfRange", Value(TypeId::Date, std::int64_t{1} << 40)},
      {"UInt16OutOfRange", Value(TypeId::UInt16, std::uint64_t{70000})},
      {"PayloadOfAnotherKind", Value(TypeId::Int64, std::string("x"))},
      {"BinaryOffset", Value(TypeId::BinaryOffset, std::string("x"))},
      {"UnknownValue", Value(TypeId::Unknown, std::string("x"))},
      {"NonNullOfTheNullType", Value(TypeId::Null, std::int64_t{1})},
      {"EnumIndexPastItsCategories", Value(enumeration, std::uint64_t{1})},
      {"StructWithTooFewFields", Value(st, std::vector<Value>{})},
      {"ListElementThatDoesNotFit",
       Value(DataType::list(TypeId::Int8), std::vector<Value>{Value(TypeId::Int8, std::int64_t{1000})})},
      {"StringNotUtf8", Value::string("\xFF")},
  };
  for (const auto& c : values) {
    WireWriter w;
    EXPECT_FALSE(write_scalar(w, c.value).ok()) << c.name;
  }
}

// One level is a bare Int64 and each further level wraps it in a struct with the single field "f".
// The right side reads the old v for both type and value before the assignment replaces it.
Value nested_struct_value(int levels) {
  Value v = Value::int64(1);
  for (int i = 1; i < levels; ++i) v = Value(DataType::structure({{"f", v.dtype()}}), std::vector<Value>{v});
  return v;
}

TEST(ScalarForms, NestingIsCappedOnBothSides) {
  EXPECT_EQ(round_trip(nested_struct_value(kMaxNesting)), nested_struct_value(kMaxNesting));
  WireWriter w;
  EXPECT_FALSE(write_scalar(w, nested_struct_value(kMaxNesting + 1)).ok());
  // A null's type counts one level below the null.
  EXPECT_FALSE(write_scalar(w, Value::null(nested_list_type(kMaxNesting))).ok());

  // Every three bytes open a struct with one field and an empty name, whose value is the next
  // struct. The input stops without an innermost value, so InvalidValue and not InputEnded shows
  // that the depth check came first.
  Bytes hostile;
  for (int i = 0; i < 100000; ++i) hostile.insert(hostile.end(), {0x1A, 0x01, 0x00});
  WireReader r(hostile);
  read_scalar(r);
  EXPECT_EQ(r.error(), CodecError::InvalidValue);
}

struct BadForm {
  const char* name;
  Bytes bytes;
  CodecError error;
};

Bytes payload_of(const engine::Series& series) {
  auto payload = write_series_payload(series);
  EXPECT_TRUE(payload.ok()) << payload.error().alternate();
  return payload.ok() ? *payload : Bytes{};
}

// Gives the payload the length prefix it has inside a list or enum scalar.
Bytes with_length(const Bytes& payload) {
  WireWriter w;
  w.bytes(payload);
  return w.buffer();
}

TEST(ScalarForms, FormsTheEngineCannotRebuildAreRefused) {
  Bytes two_texts = with_length(payload_of({TypeId::String, {Value::string("a"), Value::string("b")}}));
  Bytes numbers = with_length(payload_of({TypeId::Int64, {Value::int64(1)}}));
  Bytes texts_with_null = with_length(payload_of({TypeId::String, {Value::string("a"), Value::null(TypeId::String)}}));
  // The cut list keeps its full length prefix but loses eight bytes, so the reader runs out of
  // input before it looks at the stream. In the decimal, 80 02 is a scale of 256. FF FF 03 still
  // fits 16 bits, as UInt16 shows above, but FF FF 04 would set a seventeenth; the 128-bit case
  // does the same with its last byte. C3 opens a two-byte character that does not follow.
  const BadForm forms[] = {
      {"FormPastTheLast", {0x1B}, CodecError::InvalidValue},
      {"EnumIndexPastItsCategories", concat({{0x19, 0x02}, two_texts}), CodecError::InvalidValue},
      {"EnumOfNumbers", concat({{0x19, 0x00}, numbers}), CodecError::InvalidValue},
      {"EnumWithANullCategory", concat({{0x19, 0x00}, texts_with_null}), CodecError::InvalidValue},
      {"ListPayloadThatIsNoStream", {0x0E, 0x03, 0x01, 0x02, 0x03}, CodecError::InvalidValue},
      {"ListPayloadCutShort", concat({{0x0E}, {two_texts.begin(), two_texts.end() - 8}}), CodecError::InputEnded},
      {"DecimalScaleBeyondTheEngine", {0x17, 0x00, 0x0A, 0x80, 0x02}, CodecError::InvalidValue},
      {"DatetimeUnitThree", {0x13, 0x00, 0x03}, CodecError::InvalidValue},
      {"CategoricalPhysicalThree", {0x18, 0x00, 0x00, 0x00, 0x03}, CodecError::InvalidValue},
      {"Int16WithTooManyBits", {0x02, 0xFF, 0xFF, 0x04}, CodecError::VarintTooLong},
      {"Int128WithTooManyBits", concat({{0x05}, repeated(0xFF, 18, 0x04)}), CodecError::VarintTooLong},
      {"Float16CutShort", {0x0B, 0x80}, CodecError::InputEnded},
      {"Float64CutShort", {0x0D, 0x00, 0x00}, CodecError::InputEnded},
      {"BooleanTwo", {0x0F, 0x02}, CodecError::InvalidBool},
      {"StringNotUtf8", {0x10, 0x01, 0xC3}, CodecError::InvalidUtf8},
      {"StructFieldNameNotUtf8", {0x1A, 0x01, 0x01, 0xFF, 0x0F, 0x01}, CodecError::InvalidUtf8},
      {"DatetimeZoneTagTwo", {0x13, 0x00, 0x00, 0x02}, CodecError::InvalidOptionTag},
  };
  for (const auto& f : forms) {
    WireReader r(f.bytes);
    read_scalar(r);
    EXPECT_FALSE(r.ok()) << f.name;
    // Comparing names makes a failure print both errors as words.
    EXPECT_STREQ(codec_error_name(r.error()), codec_error_name(f.error)) << f.name;
  }
}

TEST(SeriesPayloads, AreOneColumnIpcStreams) {
  Bytes payload = payload_of({TypeId::String, {Value::string("a")}});
  // Four FF bytes are the marker that opens an encapsulated Arrow IPC message.
  EXPECT_EQ(hex({payload.begin(), payload.begin() + 4}), "FF FF FF FF") << "an encapsulated message comes first";
  auto back = read_series_payload(payload);
  ASSERT_TRUE(back.ok()) << back.error().alternate();
  EXPECT_EQ(back->values, std::vector<Value>{Value::string("a")});
}

TEST(SeriesPayloads, TextsWithoutNullsAreReadAsTheyAre) {
  // Every seventh text is empty, starting with the first, so repeated offsets occur all through a
  // long column.
  std::vector<std::string> long_texts;
  for (int i = 0; i < 5000; ++i) long_texts.push_back(i % 7 ? "t" + std::to_string(i) : "");
  const std::pair<const char*, std::vector<std::string>> fine[] = {
      {"none", {}}, {"short", {"lo", "", "h\xC3\xAF"}}, {"long", long_texts}};
  for (const auto& [name, texts] : fine) {
    std::vector<Value> values;
    for (const auto& t : texts) values.push_back(Value::string(t));
    auto back = read_text_series_payload(payload_of({TypeId::String, values}));
    ASSERT_TRUE(back.ok()) << name << ": " << back.error().message();
    EXPECT_EQ(*back, texts) << name;
  }
  // A vector of strings has no place for a null, so the column is refused and the null is not
  // turned into an empty text.
  EXPECT_FALSE(
      read_text_series_payload(payload_of({TypeId::String, {Value::string("a"), Value::null(TypeId::String)}})).ok());
  EXPECT_FALSE(read_text_series_payload(payload_of({TypeId::Int64, {Value::int64(1)}})).ok());
  // Begins with the right marker, then stops two bytes into the four-byte length.
  const std::uint8_t garbage[] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2};
  EXPECT_FALSE(read_text_series_payload(garbage).ok());
}

TEST(SeriesPayloads, ElementsAreBoundedByThePayloadSize) {
  // Booleans take a bit each: a long list of them is refused on both sides rather than accepted by one.
  engine::Series few{TypeId::Boolean, std::vector<Value>(100, Value::boolean(true))};
  // As bits, 5000 booleans take 625 bytes, so the element count outgrows the stream that carries
  // it.
  engine::Series many{TypeId::Boolean, std::vector<Value>(5000, Value::boolean(true))};
  EXPECT_TRUE(write_series_payload(few).ok());
  auto refused = write_series_payload(many);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message().find("5000 elements"), std::string::npos) << refused.error().message();
}

}  // namespace
}  // namespace velmor::ctl
