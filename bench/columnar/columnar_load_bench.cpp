// columnar_load_bench RUNS FILE.parquet FILE.jsonl [FILE.avro SAME_ROWS.parquet]
// columnar_load_bench jsonl RUNS FILE.jsonl...
// Each file is read by our reader (ParquetToDataFrame, JsonLineToDataFrame) and by DuckDB plainly
// (SELECT * FROM read_parquet / read_json into a table, with DuckDB's own defaults), each run in its own child
// process so that time and peak memory are its own. The two alternate RUNS times; the fastest run of each counts.
// An Avro file, which DuckDB cannot read, is timed against DuckDB reading the same rows from a Parquet file. A JSON
// Lines file with a line larger than DuckDB's default object size is timed against DuckDB given the file's size
// as its object size.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../support/child_run.hpp"
#include "engine/sql_context.hpp"
#include "readers/reader.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Report {
  double seconds = 0;
  std::size_t rows = 0, columns = 0;
};

int fail(const velmor::Error& e) {
  std::fprintf(stderr, "Error: %s\n", e.message().c_str());
  return 1;
}

std::string literal(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

int ours(const velmor::readers::ReaderConfig& reader, const std::string& path, Report& out) {
  auto t0 = Clock::now();
  auto read = velmor::readers::read(reader, velmor::readers::input::File{path});
  out.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!read.ok()) return fail(read.error());
  out.rows = read->front().second.height();
  out.columns = read->front().second.width();
  return 0;
}

int duckdb(const std::string& scan, Report& out) {
  velmor::engine::SqlContext context;
  auto t0 = Clock::now();
  auto frame = context.query("SELECT * FROM " + scan);
  out.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!frame.ok()) return fail(frame.error());
  out.rows = frame->height();
  out.columns = frame->width();
  return 0;
}

struct Pair {
  Report ours, theirs;
  long our_peak = 0, their_peak = 0;
};

bool compare(const velmor::readers::ReaderConfig& reader, const std::string& path, const std::string& scan, int runs,
             Pair& best) {
  using velmor::bench::run_child;
  for (int run = 0; run < runs; ++run) {
    Report o, t;
    long op = 0, tp = 0;
    if (!run_child<Report>([&](Report& r) { return duckdb(scan, r); }, t, tp)) return false;
    if (!run_child<Report>([&](Report& r) { return ours(reader, path, r); }, o, op)) return false;
    if (run == 0 || o.seconds < best.ours.seconds) best.ours = o;
    if (run == 0 || t.seconds < best.theirs.seconds) best.theirs = t;
    best.our_peak = std::max(best.our_peak, op);
    best.their_peak = std::max(best.their_peak, tp);
  }
  return true;
}

void print(const char* what, const Pair& p) {
  const double mb = 1024.0 * 1024.0;
  std::printf("%s: %zu rows x %zu columns\n", what, p.ours.rows, p.ours.columns);
  std::printf("  ours:   %.3f s, peak RSS %.0f MiB\n", p.ours.seconds, p.our_peak / mb);
  std::printf("  duckdb: %.3f s, peak RSS %.0f MiB\n", p.theirs.seconds, p.their_peak / mb);
  std::printf("  ratio ours/duckdb (fastest of each): %.2f\n", p.ours.seconds / p.theirs.seconds);
}

std::string json_lines_scan(const std::string& path, const std::string& extra = "") {
  return "read_json(" + literal(path) + ", format = 'newline_delimited', records = 'true'" + extra + ")";
}

int json_lines_only(int runs, int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    std::string path = argv[i];
    Pair j;
    if (!compare(velmor::readers::JsonLineToDataFrame{}, path, json_lines_scan(path), runs, j)) {
      std::printf("(DuckDB's defaults do not read %s: its object size is the file's size)\n", path.c_str());
      std::FILE* f = std::fopen(path.c_str(), "rb");
      if (!f) return fail(velmor::Error("cannot open " + path));
      std::fseek(f, 0, SEEK_END);
      long size = std::ftell(f);
      std::fclose(f);
      j = Pair{};
      std::string scan = json_lines_scan(path, ", maximum_object_size = " + std::to_string(size + 1));
      if (!compare(velmor::readers::JsonLineToDataFrame{}, path, scan, runs, j))
        return fail(velmor::Error("a JSON Lines run failed"));
    }
    print(("json lines " + path).c_str(), j);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "jsonl")
    return json_lines_only(std::max(1, std::atoi(argv[2])), argc - 3, argv + 3);
  if (argc != 4 && argc != 6) {
    std::fprintf(stderr, "usage: columnar_load_bench RUNS FILE.parquet FILE.jsonl [FILE.avro SAME_ROWS.parquet]\n");
    return 2;
  }
  int runs = std::max(1, std::atoi(argv[1]));
  std::string parquet = argv[2], jsonl = argv[3];
  Pair p;
  if (!compare(velmor::readers::ParquetToDataFrame{}, parquet, "read_parquet(" + literal(parquet) + ")", runs, p))
    return fail(velmor::Error("a Parquet run failed"));
  print(("parquet " + parquet).c_str(), p);
  Pair j;
  // The engine alone, with its own defaults: types from its first records.
  std::string scan = json_lines_scan(jsonl);
  if (!compare(velmor::readers::JsonLineToDataFrame{}, jsonl, scan, runs, j))
    return fail(velmor::Error("a JSON Lines run failed"));
  print(("json lines " + jsonl).c_str(), j);
  if (argc == 6) {
    Pair a;
    if (!compare(velmor::readers::AvroToDataFrame{}, argv[4], "read_parquet(" + literal(argv[5]) + ")", runs, a))
      return fail(velmor::Error("an Avro run failed"));
    print(("avro " + std::string(argv[4]) + " (duckdb: the same rows from Parquet)").c_str(), a);
  }
  return 0;
}
