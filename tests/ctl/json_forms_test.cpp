/*
 * Pins the JSON text produced for data types, scalars and table origins. Tables of cases pair an
 * engine value with its JSON on one line, and compact removes the layout of pretty_json first, so
 * key order, digits and escapes are compared character by character. Building a scalar's JSON can
 * fail, and those failures are held against write_scalar: both must refuse the value with an equal
 * error. The tests share no state and can run in any order.
 */
#include "ctl/json_forms.hpp"

#include <gtest/gtest.h>

#include "ctl/engine_forms.hpp"
#include "ctl_testing.hpp"

namespace velmor::ctl {
namespace {

using engine::DataType;
using engine::TimeUnit;
using engine::TypeId;
using engine::Value;
using engine::Wide;

// Compact text of a value, for one-line expectations.
std::string compact(const JsonValue& v) {
  // Spaces and newlines are dropped outside strings only, so { "a b": 1 } becomes {"a b":1} with
  // the blank in the key kept. Other whitespace would stay and make the comparison fail.
  std::string pretty = pretty_json(v);
  std::string out;
  bool in_string = false;
  for (std::size_t i = 0; i < pretty.size(); ++i) {
    char c = pretty[i];
    // Inside a string each character is copied. A backslash takes the next character along with
    // it, so an escaped quote does not end the string; without that, the text behind it would lose
    // its spaces.
    if (in_string) {
      out.push_back(c);
      if (c == '\\')
        out.push_back(pretty[++i]);
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
      out.push_back(c);
    } else if (c != '\n' && c != ' ') {
      out.push_back(c);
    }
  }
  return out;
}

TEST(CtlJsonForms, DataTypes) {
  struct Case {
    DataType type;
    std::string json;
  };
  // A type without parameters is a bare string, one with parameters an object with a single key.
  // Enum categories sit under "strings" here, while an enum scalar lists them directly after its
  // index. Categorical and Unknown carry fixed details that the engine type does not hold,
  // matching the bytes of their wire forms.
  const Case cases[] = {
      {TypeId::Boolean, R"("Boolean")"},
      {TypeId::UInt128, R"("UInt128")"},
      {TypeId::Int8, R"("Int8")"},
      {TypeId::Float16, R"("Float16")"},
      {TypeId::String, R"("String")"},
      {TypeId::BinaryOffset, R"("BinaryOffset")"},
      {TypeId::Time, R"("Time")"},
      {TypeId::Null, R"("Null")"},
      {DataType::datetime(TimeUnit::Nanoseconds), R"({"Datetime":["Nanoseconds",null]})"},
      {DataType::datetime(TimeUnit::Milliseconds, "Europe/Paris"), R"({"Datetime":["Milliseconds","Europe/Paris"]})"},
      {DataType::duration(TimeUnit::Microseconds), R"({"Duration":"Microseconds"})"},
      {DataType::list(DataType::list(TypeId::Int64)), R"({"List":{"List":"Int64"}})"},
      {DataType::array(TypeId::Float32, 3), R"({"Array":["Float32",3]})"},
      {DataType::structure({{"x", TypeId::Int32}, {"y", DataType::list(TypeId::String)}}),
       R"({"Struct":[{"name":"x","dtype":"Int32"},{"name":"y","dtype":{"List":"String"}}]})"},
      {DataType::structure({}), R"({"Struct":[]})"},
      {DataType::decimal(12, 3), R"({"Decimal":[12,3]})"},
      {TypeId::Categorical, R"({"Categorical":{"name":"","namespace":"","physical":"U32"}})"},
      {DataType::enumeration({"low", "high"}), R"({"Enum":{"strings":["low","high"]}})"},
      {TypeId::Unknown, R"({"Unknown":"Any"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(compact(data_type_json(c.type)), c.json) << c.type.name();
}

TEST(CtlJsonForms, Scalars) {
  struct Case {
    Value value;
    std::string json;
  };
  // Used for a value and for a null, which shows that a null keeps unit and zone.
  auto zoned = DataType::datetime(TimeUnit::Microseconds, "UTC");
  auto grades = DataType::enumeration({"low", "high"});
  auto point = DataType::structure({{"x", TypeId::Int64}, {"tag", TypeId::String}});
  // Wide is low word first, so {0, 1 << 63} is the smallest Int128 and two words of ones are the
  // largest UInt128, but -1 for a decimal. Wide integers must appear with all their digits, which
  // a detour through double would lose. Decimals show the unscaled number: 12345 with scale 2
  // stands for 123.45. Narrow floats print the shortest text for their own width: 0.1f widened to
  // double is 0.10000000149..., and the half nearest to 0.1 is 0.0999755859375, yet both give 0.1.
  const Case cases[] = {
      {Value::boolean(true), R"({"Boolean":true})"},
      {Value::int64(42), R"({"Int64":42})"},
      {Value(TypeId::Int8, std::int64_t{-128}), R"({"Int8":-128})"},
      {Value(TypeId::UInt64, ~std::uint64_t{0}), R"({"UInt64":18446744073709551615})"},
      {Value(TypeId::Int128, Wide{0, 1ULL << 63}), R"({"Int128":-170141183460469231731687303715884105728})"},
      {Value(TypeId::UInt128, Wide{~0ULL, ~0ULL}), R"({"UInt128":340282366920938463463374607431768211455})"},
      {Value::float64(2.5), R"({"Float64":2.5})"},
      {Value(TypeId::Float32, double{0.1f}), R"({"Float32":0.1})"},
      {Value(TypeId::Float16, double_from_half(half_from_double(0.1))), R"({"Float16":0.1})"},
      {Value::string("Zo\xC3\xAB \"q\""), "{\"String\":\"Zo\xC3\xAB \\\"q\\\"\"}"},
      {Value(TypeId::Binary, std::string("\x00\xFF", 2)), R"({"Binary":[0,255]})"},
      {Value(TypeId::Date, std::int64_t{-1}), R"({"Date":-1})"},
      {Value(TypeId::Time, std::int64_t{3'600'000'000'000}), R"({"Time":3600000000000})"},
      {Value(zoned, std::int64_t{7}), R"({"Datetime":[7,"Microseconds","UTC"]})"},
      {Value(DataType::duration(TimeUnit::Milliseconds), std::int64_t{-5}), R"({"Duration":[-5,"Milliseconds"]})"},
      {Value(DataType::decimal(5, 2), Wide{12345, 0}), R"({"Decimal":[12345,5,2]})"},
      {Value(DataType::decimal(5, 2), Wide{~0ULL, ~0ULL}), R"({"Decimal":[-1,5,2]})"},
      {Value(grades, std::uint64_t{1}), R"({"Enum":[1,["low","high"]]})"},
      {Value(TypeId::Categorical, std::string("red")), R"({"Categorical":["red","","","U32"]})"},
      {Value(DataType::list(TypeId::Int64), std::vector<Value>{Value::int64(1), Value::null(TypeId::Int64)}),
       R"({"List":[{"Int64":1},{"Null":"Int64"}]})"},
      {Value(DataType::list(TypeId::Int64), std::vector<Value>{}), R"({"List":[]})"},
      {Value(DataType::array(TypeId::Int64, 1), std::vector<Value>{Value::int64(3)}), R"({"Array":[[{"Int64":3}],1]})"},
      {Value(point, std::vector<Value>{Value::int64(1), Value::string("a")}),
       R"({"Struct":[{"name":"x","value":{"Int64":1}},{"name":"tag","value":{"String":"a"}}]})"},
      {Value::null(zoned), R"({"Null":{"Datetime":["Microseconds","UTC"]}})"},
      {Value(), R"({"Null":"Null"})"},
  };
  for (const auto& c : cases) {
    auto json = scalar_json(c.value);
    // Stops at the first failure, because the next line dereferences the result.
    ASSERT_TRUE(json.ok()) << c.json << ": " << json.error().alternate();
    EXPECT_EQ(compact(*json), c.json);
  }
}

TEST(CtlJsonForms, AValueWithoutAScalarFormFailsWithTheEncodersText) {
  // An integer out of range, an enum index past its categories, a type without values and a
  // payload of the wrong kind.
  const Value cases[] = {
      Value(TypeId::Int8, std::int64_t{300}),
      Value(DataType::enumeration({"a"}), std::uint64_t{4}),
      Value(TypeId::Unknown, std::int64_t{1}),
      Value(TypeId::Int64, std::string("not a number")),
  };
  for (const auto& v : cases) {
    auto json = scalar_json(v);
    ASSERT_FALSE(json.ok()) << v.dtype().name();
    // The same value goes to the byte writer, and the whole error is compared. A changed check or
    // wording in one of the two paths has to be carried over to the other.
    WireWriter w;
    auto wire = write_scalar(w, v);
    ASSERT_FALSE(wire.ok());
    EXPECT_EQ(json.error(), wire.error());
  }
}

TEST(CtlJsonForms, Origins) {
  // An origin with a location is an object keyed by its kind; one without is just the kind as a
  // string.
  EXPECT_EQ(compact(origin_json(readers::origin::Url{"https://e.com/a.csv"})), R"({"Url":"https://e.com/a.csv"})");
  EXPECT_EQ(compact(origin_json(readers::origin::File{"data/a.csv"})), R"({"File":"data/a.csv"})");
  EXPECT_EQ(compact(origin_json(readers::origin::Stdin{})), R"("Stdin")");
  EXPECT_EQ(compact(origin_json(readers::origin::User{})), R"("User")");
}

}  // namespace
}  // namespace velmor::ctl
