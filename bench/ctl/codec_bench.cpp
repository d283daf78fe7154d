// The control codec against plain copies of the same data in the same process: a rows reply of 16 MiB of
// JSON against memcpy of its bytes, and a schema reply of 200 tables of 50 columns against a deep copy of
// the message. Enum types carry their categories as Arrow IPC series; their cost is shown per column.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "ctl/codec.hpp"

namespace velmor::ctl {
namespace {

using engine::DataType;
using engine::TimeUnit;
using engine::TypeId;
using engine::Value;
using Clock = std::chrono::steady_clock;

// Measures encoding and decoding of two large control messages and reports each as a multiple of a
// plain copy. The messages are function-local statics, built on first use while a benchmark is
// still setting up, so their construction is not timed. The reference is the fastest of five runs,
// whereas the codec figure is the mean over the iterations, so noise raises the ratio rather than
// lowering it.
template <typename F>
double best_seconds(int runs, F&& body) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    body();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

// The caller's reference is computed before this is entered, hence outside the measured loop. With
// 0.5 s over 10 iterations and a reference of 0.01 s the counter shows 5.
template <typename F>
void against(benchmark::State& state, double reference, F&& body) {
  double total = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    body();
    total += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  state.counters["x_reference"] = total / static_cast<double>(state.iterations()) / reference;
}

const CtlMessage& rows_reply() {
  static const CtlMessage m = [] {
    std::string json = "[";
    while (json.size() < (16u << 20)) json += R"({"id":12345,"name":"a row of text \u00e9","score":0.25},)";
    json.back() = ']';
    return CtlMessage(RowsReply{1, RowsPage{0, 100000, std::move(json)}});
  }();
  return m;
}

sql::TableInfo table(bool with_enum) {
  sql::TableInfo t;
  t.origin = readers::origin::File{"/data/some/table.csv"};
  t.height = 1'000'000;
  t.width = 50;
  auto when = DataType::datetime(TimeUnit::Microseconds);
  auto grade = DataType::enumeration({"low", "medium", "high"});
  for (int c = 0; c < 50; ++c) {
    std::string name = "column_" + std::to_string(c);
    sql::ColumnInfo info;
    // Must come before the c % 3 tests, since column 0 also satisfies the first of them. Without
    // the enum a table has 17 integer, 17 string and 16 datetime columns; with it, one integer
    // column fewer.
    if (with_enum && c == 0)
      info = {grade, 1, 0, Value(grade, std::uint64_t{0}), Value(grade, std::uint64_t{2})};
    else if (c % 3 == 0)
      info = {TypeId::Int64, 8000000, 5, Value::int64(-c), Value::int64(c * 1000)};
    else if (c % 3 == 1)
      info = {TypeId::String, 24000000, 0, Value::string("aardvark"), Value::string("zebra")};
    else
      info = {when, 8000000, 0, Value(when, std::int64_t{0}), Value(when, std::int64_t{1700000000000000})};
    t.schema.append_new(std::move(name), std::move(info));
  }
  return t;
}

// The first call builds both variants, whichever is asked for: 200 tables of 50 columns, 10,000
// columns in each.
const CtlMessage& schema_reply(bool with_enum) {
  static const CtlMessage plain = [] {
    SchemaReply r{1, {}};
    for (int i = 0; i < 200; ++i) r.schema.append_new("table_" + std::to_string(i), table(false));
    return CtlMessage(r);
  }();
  static const CtlMessage enums = [] {
    SchemaReply r{1, {}};
    for (int i = 0; i < 200; ++i) r.schema.append_new("table_" + std::to_string(i), table(true));
    return CtlMessage(r);
  }();
  return with_enum ? enums : plain;
}

double memcpy_of(std::size_t n) {
  std::vector<std::uint8_t> from(n, 1), to(n);
  return best_seconds(5, [&] {
    std::memcpy(to.data(), from.data(), n);
    benchmark::DoNotOptimize(to.data());
  });
}

// The copy is destroyed inside the body, so the reference covers freeing as well as allocating.
double copy_of(const CtlMessage& m) {
  return best_seconds(5, [&] {
    CtlMessage copy = m;
    benchmark::DoNotOptimize(&copy);
  });
}

void BM_RowsEncode(benchmark::State& state) {
  // Encoding is compared with the JSON text alone; decoding below uses the size of the whole
  // encoded message.
  const std::size_t n = std::get<RowsPage>(std::get<RowsReply>(rows_reply()).result).rows.size();
  against(state, memcpy_of(n), [] { benchmark::DoNotOptimize(encode_ctl_message(rows_reply()).ok()); });
}

void BM_RowsDecode(benchmark::State& state) {
  auto bytes = *encode_ctl_message(rows_reply());
  against(state, memcpy_of(bytes.size()), [&] { benchmark::DoNotOptimize(decode_ctl_message(bytes).ok()); });
}

void BM_SchemaEncode(benchmark::State& state) {
  const auto& m = schema_reply(state.range(0));
  // The reference is the plain message even for argument 1, so both arguments share a yardstick.
  // Ratios of 10 and 14 would mean the 200 enum columns cost about four plain copies.
  against(state, copy_of(schema_reply(false)), [&] { benchmark::DoNotOptimize(encode_ctl_message(m).ok()); });
}

void BM_SchemaDecode(benchmark::State& state) {
  auto bytes = *encode_ctl_message(schema_reply(state.range(0)));
  state.counters["bytes"] = static_cast<double>(bytes.size());
  against(state, copy_of(schema_reply(false)), [&] { benchmark::DoNotOptimize(decode_ctl_message(bytes).ok()); });
}

// Real time makes the library report wall time, as the steady clock behind x_reference does.
BENCHMARK(BM_RowsEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RowsDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
// Argument 1: the first column of every table is an enum (200 enum types, 400 enum values).
BENCHMARK(BM_SchemaEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SchemaDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace velmor::ctl

BENCHMARK_MAIN();
