// Matching a query against a million cell texts of the kinds a table holds (names, e-mail addresses, cities,
// numbers, dates, time stamps, identifiers, short descriptions, some of them beyond ASCII), single-threaded.
// Each matcher is reported as a ratio (x_find) to a plain std::string_view::find of the same query over the same
// texts in the same process, and in cells per second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tui/search/search_scoring.hpp"

namespace velmor::search {
namespace {

constexpr int kCells = 1'000'000;

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> cells = [] {
    const char* first[] = {"John",  "Maria", "Jürgen",   "Zoë",  "José",  "Wei",   "Aisha",   "Olga",
                           "Peter", "Sarah", "Mohammed", "Emma", "Lukas", "Chloé", "Hiroshi", "Anna"};
    const char* last[] = {"Smith",    "Müller", "García",  "Nakamura",  "Ivanova", "Brown",     "Dubois", "Rossi",
                          "Kowalski", "Nguyen", "Johnson", "Schneider", "O'Brien", "Andersson", "Silva",  "Lee"};
    const char* cities[] = {"Berlin", "New York", "São Paulo", "Tokyo", "Zürich", "Paris", "Lagos",
                            "Mumbai", "Toronto",  "Kraków",    "北京",  "Sydney", "Cairo", "Reykjavík"};
    const char* words[] = {"wireless", "widget",    "premium", "steel",  "organic", "cotton",      "shirt",  "lamp",
                           "compact",  "charger",   "bundle",  "deluxe", "kit",     "replacement", "filter", "blue",
                           "large",    "ergonomic", "office",  "chair",  "with",    "and",         "for",    "pack"};
    const char* statuses[] = {"ACTIVE", "pending", "shipped", "cancelled", "on hold", "DELIVERED", "returned"};
    std::mt19937 rng(42);
    auto pick = [&](const auto& list) { return std::string(list[rng() % std::size(list)]); };
    std::vector<std::string> out;
    out.reserve(kCells);
    char buf[64];
    for (int i = 0; i < kCells; ++i) {
      switch (i % 10) {
        case 0: out.push_back(pick(first) + " " + pick(last)); break;
        case 1: {
          std::string e = pick(first) + "." + pick(last) + "@example.com";
          std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return c < 0x80 ? std::tolower(c) : c; });
          out.push_back(e);
          break;
        }
        case 2: out.push_back(pick(cities)); break;
        case 3: out.push_back(std::to_string(rng() % 1000000)); break;
        case 4:
          std::snprintf(buf, sizeof buf, "%.4f", double(rng() % 10000000) / 977.0);
          out.push_back(buf);
          break;
        case 5:
          std::snprintf(buf, sizeof buf, "20%02u-%02u-%02u", unsigned(rng() % 25), unsigned(rng() % 12 + 1),
                        unsigned(rng() % 28 + 1));
          out.push_back(buf);
          break;
        case 6:
          std::snprintf(buf, sizeof buf, "20%02u-%02u-%02u %02u:%02u:%02u", unsigned(rng() % 25),
                        unsigned(rng() % 12 + 1), unsigned(rng() % 28 + 1), unsigned(rng() % 24), unsigned(rng() % 60),
                        unsigned(rng() % 60));
          out.push_back(buf);
          break;
        case 7:
          std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%08x%04x", unsigned(rng()), unsigned(rng() & 0xffff),
                        unsigned(rng() & 0xffff), unsigned(rng() & 0xffff), unsigned(rng()), unsigned(rng() & 0xffff));
          out.push_back(buf);
          break;
        case 8: {
          std::string d;
          for (int w = 0, n = 3 + int(rng() % 10); w < n; ++w) d += (w ? " " : "") + pick(words);
          out.push_back(d);
          break;
        }
        default: out.push_back(pick(statuses)); break;
      }
    }
    return out;
  }();
  return cells;
}

// The queries: common and rare words, digits, a capital (case-sensitive), beyond ASCII, a single letter (almost
// every cell goes through the dynamic programme), a scattered subsequence and one that nothing contains.
const char* const queries[] = {"berlin", "2023", "Smith", "müller", "e", "wdgt", "premium steel", "qzxj"};

template <typename Score>
std::size_t pass(Score&& score) {
  std::size_t hits = 0;
  for (const std::string& cell : corpus()) hits += score(std::string_view(cell)).has_value();
  benchmark::DoNotOptimize(hits);
  return hits;
}

template <typename Body>
double seconds_of(Body&& body) {
  auto t0 = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Every iteration makes one pass of the reference and one of the matcher, so that both see the same load of the
// machine; the reported time is the matcher's.
template <typename Score>
void run(benchmark::State& state, std::string_view query, Score&& score) {
  auto find = [&](std::string_view cell) {
    return cell.find(query) != std::string_view::npos ? std::optional<std::int64_t>(1) : std::nullopt;
  };
  double reference = 0, measured = 0;
  std::size_t hits = 0;
  for (auto _ : state) {
    reference += seconds_of([&] { pass(find); });
    double t = seconds_of([&] { hits = pass(score); });
    measured += t;
    state.SetIterationTime(t);
  }
  state.SetLabel(std::string(query));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kCells);
  state.counters["hits"] = double(hits);
  state.counters["x_find"] = measured / reference;
}

void BM_StringViewFind(benchmark::State& state) {
  std::string_view query = queries[state.range(0)];
  run(state, query, [&](std::string_view cell) {
    return cell.find(query) != std::string_view::npos ? std::optional<std::int64_t>(1) : std::nullopt;
  });
}

void BM_Plain(benchmark::State& state) {
  PlainMatcher matcher(queries[state.range(0)]);
  run(state, matcher.query(), [&](std::string_view cell) { return matcher.score(cell); });
}

void BM_Fuzzy(benchmark::State& state) {
  FuzzyMatcher matcher(queries[state.range(0)]);
  FuzzyScratch scratch;
  run(state, matcher.query(), [&](std::string_view cell) { return fuzzy_search_score(cell, matcher, scratch); });
}

void queries_args(benchmark::internal::Benchmark* b) {
  for (int i = 0; i < int(std::size(queries)); ++i) b->Arg(i);
  b->Unit(benchmark::kMillisecond)->UseManualTime();
}

BENCHMARK(BM_StringViewFind)->Apply(queries_args);
BENCHMARK(BM_Plain)->Apply(queries_args);
BENCHMARK(BM_Fuzzy)->Apply(queries_args);

}  // namespace
}  // namespace velmor::search

BENCHMARK_MAIN();
