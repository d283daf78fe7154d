// Writing and reading one million rows (int64, float64, text of about 24 bytes, a tenth of them null),
// reported as a ratio to copying the same number of bytes with memcpy in the same process.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "arrow/ipc.hpp"
#include "arrow_testing.hpp"

namespace velmor::arrow {
namespace {

using namespace testing;
// Times encoding one fixed batch to an in-memory IPC file and decoding it again, under several
// option sets. The batch is built once and shared, and a first write outside the clock both builds
// it and gives the output size. That size feeds a memcpy reference, taken in the same process
// before the measured loop starts, and the mean time per iteration is divided by it. Zstd ratios
// are therefore against a copy of the compressed bytes, not of the raw rows.
constexpr int kRows = 1'000'000;

const Batch& sample() {
  static Batch b = [] {
    std::vector<std::optional<int64_t>> ints;
    std::vector<std::optional<double>> reals;
    std::vector<std::optional<std::string>> texts;
    for (int i = 0; i < kRows; ++i) {
      // Row 0 has no integer and row 3 no text, so the nulls of the two columns never share a row;
      // the reals have none. The LL widens the product: 999,999 * 7919 = 7,918,992,081 does not
      // fit in 32 bits.
      ints.push_back(i % 10 ? std::optional<int64_t>(i * 7919LL) : std::nullopt);
      reals.push_back(i * 0.25);
      texts.push_back(i % 10 == 3 ? std::nullopt : std::optional<std::string>("row text value " + std::to_string(i)));
    }
    return make_batch(
        {prim<int64_t>("l", ints).named("n"), prim<double>("g", reals).named("x"), strings("u", texts).named("t")});
  }();
  return b;
}

std::vector<uint8_t> written(WriteOptions o = {}) {
  std::vector<uint8_t> out;
  BytesSink sink(out);
  const ArrowArray* batches[] = {sample().array.get()};
  if (!write_ipc(sink, *sample().schema.get(), batches, o).ok()) std::abort();
  return out;
}

// Seconds to memcpy n bytes, best of a few runs.
double memcpy_seconds(size_t n) {
  // Both vectors are filled on construction, so first-touch page faults stay out of the timed
  // copies.
  std::vector<uint8_t> from(n, 1), to(n);
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    std::memcpy(to.data(), from.data(), n);
    benchmark::DoNotOptimize(to.data());
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

template <typename F>
void timed(benchmark::State& state, size_t bytes, F&& body) {
  const double reference = memcpy_seconds(bytes);
  double total = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    body();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  // Mean seconds per iteration over the reference: 30 ms in 10 iterations against a 1 ms memcpy
  // gives 3.
  state.counters["x_memcpy"] = total / static_cast<double>(state.iterations()) / reference;
}

void write_bench(benchmark::State& state, WriteOptions o) {
  const size_t size = written(o).size();
  timed(state, size, [&] {
    std::vector<uint8_t> out;
    // Room for the whole output up front keeps regrowth of the vector out of the figure; this
    // allocation and its release are still timed.
    out.reserve(size);
    BytesSink sink(out);
    const ArrowArray* batches[] = {sample().array.get()};
    benchmark::DoNotOptimize(write_ipc(sink, *sample().schema.get(), batches, o).ok());
  });
}

void read_bench(benchmark::State& state, WriteOptions o, bool validate_utf8) {
  auto bytes = std::make_shared<std::vector<uint8_t>>(written(o));
  ReadOptions r;
  r.validate_utf8 = validate_utf8;
  timed(state, bytes->size(), [&] {
    // The view travels with the shared pointer that owns its storage. The table dies inside the
    // body, so releasing it is timed too.
    auto table = read_ipc_file(Bytes{*bytes, bytes}, r);
    benchmark::DoNotOptimize(table.ok());
  });
}

WriteOptions as_view() {
  WriteOptions o;
  o.text_as_view = true;
  return o;
}

WriteOptions zstd() {
  WriteOptions o;
  o.compression = Compression::Zstd;
  return o;
}

void BM_WriteFile(benchmark::State& s) { write_bench(s, {}); }
void BM_WriteFileTextAsView(benchmark::State& s) { write_bench(s, as_view()); }
void BM_WriteFileZstd(benchmark::State& s) { write_bench(s, zstd()); }
void BM_ReadFile(benchmark::State& s) { read_bench(s, {}, true); }
// Differs from BM_ReadFile only in the flag, so the gap between them is the cost of validation.
void BM_ReadFileNoUtf8Check(benchmark::State& s) { read_bench(s, {}, false); }
void BM_ReadFileViews(benchmark::State& s) { read_bench(s, as_view(), true); }
void BM_ReadFileZstd(benchmark::State& s) { read_bench(s, zstd(), true); }

BENCHMARK(BM_WriteFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFileTextAsView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFileZstd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFileNoUtf8Check)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFileViews)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFileZstd)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmor::arrow

BENCHMARK_MAIN();
