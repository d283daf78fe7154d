/*
 * Turns encodings into text that can be compared and read, joins byte fragments into expected
 * encodings, and builds sample messages to run through the codec. A codec error met on the way is
 * reported as text and the helper carries on with a substitute, so one bad message does not stop a
 * test. GoogleTest finds PrintTo by argument-dependent lookup, so an overload has to sit in a
 * namespace tied to its type; that is why two of them stand in the engine namespace at the end.
 * The functions are inline because several test sources include this header.
 */
#pragma once
// Helpers for the control-message tests: byte literals, readable failures and one sample of every message.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "ctl/codec.hpp"
#include "ctl/types.hpp"
#include "engine/value.hpp"

namespace velmor::ctl {

using Bytes = std::vector<std::uint8_t>;

// The separator depends on out still being empty, so no space leads: {0x0A, 0xFF} gives "0A FF",
// and no bytes give an empty string.
inline std::string hex(const Bytes& bytes) {
  std::string out;
  for (auto b : bytes) out += fmt::format("{}{:02X}", out.empty() ? "" : " ", b);
  return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One length byte, then the characters: "hi" gives 02 68 69. The cast keeps the low eight bits of
// the size, so a string of 256 bytes would announce length 0; keep s short.
inline Bytes text_bytes(const std::string& s) {
  Bytes out{static_cast<std::uint8_t>(s.size())};
  out.insert(out.end(), s.begin(), s.end());
  return out;
}

// Failures show a message as its variant index and its encoding.
inline void PrintTo(const CtlMessage& m, std::ostream* os) {
  // Encoding can fail, and then the error's text takes the place of the hex dump, so a message
  // that cannot be encoded still prints.
  auto bytes = encode_ctl_message(m);
  *os << "message " << m.index() << " [" << (bytes ? hex(*bytes) : bytes.error().alternate()) << "]";
}

inline Bytes encoded(const CtlMessage& m) {
  auto bytes = encode_ctl_message(m);
  // The streamed part is evaluated only when the check fails, so error() is not read from a
  // successful result.
  EXPECT_TRUE(bytes.ok()) << bytes.error().alternate();
  return bytes.ok() ? *bytes : Bytes{};
}

// One message of every variant, with every import and export format and every table origin, and column
// statistics of many kinds.
inline std::vector<CtlMessage> every_message() {
  using engine::DataType;
  using engine::TimeUnit;
  using engine::TypeId;
  using engine::Value;
  // These types are shared between a column and the values in it, so both sides of a column entry
  // agree on zone, categories and fields.
  auto zoned = DataType::datetime(TimeUnit::Nanoseconds, "Europe/Paris");
  auto grades = DataType::enumeration({"low", "high"});
  auto nested = DataType::structure({{"xs", DataType::list(TypeId::Float32)}, {"d", DataType::decimal(12, 3)}});

  sql::TableInfo people;
  people.origin = readers::origin::File{"data/people.csv"};
  people.height = 1000;
  people.width = 5;
  people.total_null = 3;
  people.total_est_size = 123456;
  people.schema.insert("name", {TypeId::String, 9000, 1, Value::string("Ada"), Value::string("Zo\xC3\xAB")});
  people.schema.insert("age", {TypeId::Int64, 8000, 2, Value::int64(-1), Value::int64(99)});
  // Times are signed counts in the type's unit, so -5 lies before the epoch and exercises a
  // negative value.
  people.schema.insert("seen", {zoned, 8000, 0, Value(zoned, std::int64_t{-5}), Value(zoned, std::int64_t{7})});
  // An enum value is held as an unsigned index into its categories: 0 is "low", 1 is "high".
  people.schema.insert("grade", {grades, 1000, 0, Value(grades, std::uint64_t{0}), Value(grades, std::uint64_t{1})});
  people.schema.insert("extra", {nested, 0, 1000, Value::null(nested), Value::null(nested)});
  sql::TableInfo remote;
  remote.origin = readers::origin::Url{"https://example.com/data.parquet"};
  sql::TableInfo piped, made;
  piped.origin = readers::origin::Stdin{};
  made.origin = readers::origin::User{};
  SchemaReply schema{41, {}};
  schema.schema.insert("people", people);
  schema.schema.insert("remote", remote);
  // The empty string is a legal table name here and has to survive encoding as a key.
  schema.schema.insert("", piped);
  schema.schema.insert("made", made);

  ViewInfo base{{{"name", TypeId::String}, {"age", TypeId::Int64}}, 0, 24, {"Table", "people"}};
  ViewInfo filtered{{{"name", TypeId::String}}, 10, 3, {"Filter", "age > 30"}};
  TabsReply tabs{41, {TabInfo{{base, filtered}}, TabInfo{{base}}}, 1};

  // Import and export requests are missing from this list because the loops below append one for
  // each spec. Import and export replies appear twice, once with a result and once with a Failure.
  std::vector<CtlMessage> messages = {
      PsRequest{},
      PsReply{41},
      SchemaRequest{41},
      schema,
      SqlRequest{41, "SELECT * FROM people WHERE name = 'Zo\xC3\xAB'"},
      SqlReply{41, TableShape{10, 2}},
      ImportReply{41, std::vector<std::string>{"people_2"}},
      ImportReply{41, Failure{"No such file or directory (os error 2)"}},
      TabsRequest{41},
      tabs,
      TabSwitchRequest{41, 1},
      TabSwitchReply{41, 1},
      RmTabRequest{41, 0},
      RmTabReply{41, std::nullopt},
      RowSelectRequest{41, 5},
      RowSelectReply{41, 5},
      RowsRequest{41, 3, std::nullopt},
      RowsReply{41, RowsPage{3, 1000, R"([{"age":1,"name":"x"}])"}},
      FilterRequest{41, "age > 30"},
      FilterReply{41, Failure{"Binder Error: column \"ag\" not found"}},
      SelectRequest{41, "name, age"},
      SelectReply{41, TableShape{1000, 2}},
      OrderRequest{41, "age DESC"},
      OrderReply{41, TableShape{1000, 5}},
      ExportReply{41, std::string("/home/u/out.csv")},
      ExportReply{41, Failure{"Permission denied"}},
  };
  const ImportSpec imports[] = {
      import_spec::Csv{"a.csv", U';', U'\'', true, false, true, 10},
      import_spec::Parquet{"a.parquet", std::nullopt},
      import_spec::Json{"a.json", true, 5},
      import_spec::Jsonl{"a.jsonl", false, std::nullopt},
      import_spec::Arrow{"a.arrow", 1},
      import_spec::Avro{"a.avro", std::nullopt},
      import_spec::Fwf{"a.txt", "3,4,5", 2, true, true},
      import_spec::Sqlite{"a.db", std::nullopt},
      import_spec::Excel{"a.xlsx"},
      import_spec::Logfmt{"a.log"},
      import_spec::Html{"https://example.com/t.html"},
      import_spec::Markdown{"README.md"},
  };
  for (const auto& spec : imports) messages.push_back(ImportRequest{41, spec});
  // U+1F600 needs more than 16 bits, so a codec that narrowed the character would change it.
  const ExportSpec exports[] = {
      export_spec::Csv{"/o/a.csv", U'\t', U'\U0001F600', true},
      export_spec::Tsv{"/o/a.tsv", U'"', false},
      export_spec::Json{"/o/a.json"},
      export_spec::Jsonl{"/o/a.jsonl"},
      export_spec::Parquet{"/o/a.parquet"},
      export_spec::Arrow{"/o/a.arrow"},
      export_spec::Avro{"/o/a.avro"},
      export_spec::Markdown{"/o/a.md"},
  };
  for (const auto& spec : exports) messages.push_back(ExportRequest{41, spec});
  // With 26 listed messages, 12 imports and 8 exports the result holds 46.
  return messages;
}

}  // namespace velmor::ctl

namespace velmor::engine {
inline void PrintTo(const DataType& t, std::ostream* os) { *os << t.name(); }
inline void PrintTo(const Value& v, std::ostream* os) {
  *os << v.dtype().name() << " value (payload kind " << v.payload().index() << ")";
}
}  // namespace velmor::engine
