// write_bench [ROWS] [RUNS] [FOLDER]
// Builds one table of ROWS rows (10,000,000 by default) and ten columns (integers, floats, texts that need
// quotes now and then, a date, a timestamp, a boolean, a column with nulls), then writes it RUNS times (3) as CSV
// and as Parquet with our writers and with DuckDB's own COPY ... TO of the same table, the two taking turns, into
// FOLDER (the system's temporary folder). Ours include what the product does around the writing: a temporary file
// that is synced and renamed over the target. Prints every run, the fastest of each and their ratio.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/duck.hpp"
#include "engine/sql_context.hpp"
#include "writers/csv_writer.hpp"
#include "writers/json_writer.hpp"
#include "writers/parquet_writer.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace engine = velmor::engine;
namespace writers = velmor::writers;

double seconds_of(const std::function<bool()>& work) {
  auto start = Clock::now();
  if (!work()) std::exit(1);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool check(const velmor::Status& s) {
  if (!s.ok()) std::fprintf(stderr, "Error: %s\n", s.error().alternate().c_str());
  return s.ok();
}

// DuckDB's COPY of the frame's own table, its columns under the frame's names.
bool duckdb_copy(const engine::Frame& frame, const std::string& path, const std::string& options) {
  const auto& d = engine::detail::FrameAccess::data(frame);
  std::string list;
  for (std::size_t i = 0; i < frame.width(); ++i)
    list += (i ? ", " : "") + engine::detail::quote_identifier(d.stored[i]) + " AS " +
            engine::detail::quote_identifier(d.columns[i].name);
  auto result = engine::detail::run("COPY (SELECT " + list + " FROM " + d.table->qualified() + ") TO " +
                                    engine::detail::quote_literal(path) + " (" + options + ")");
  if (!result.ok()) std::fprintf(stderr, "Error: %s\n", result.error().message().c_str());
  return result.ok();
}

struct Pair {
  const char* name;
  std::function<bool(const std::string&)> ours;
  std::function<bool(const std::string&)> theirs;
};

double file_mib(const std::string& path) { return static_cast<double>(std::filesystem::file_size(path)) / (1 << 20); }

}  // namespace

int main(int argc, char** argv) {
  std::size_t rows = argc > 1 ? std::stoull(argv[1]) : 10000000;
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::filesystem::path folder = argc > 3 ? argv[3] : std::filesystem::temp_directory_path();
  folder /= "velmor-write-bench-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);

  engine::SqlContext context;
  auto built = Clock::now();
  auto table = context.query(
      "SELECT range AS id, (range * 7919 % 1000003)::INTEGER AS qty, range / 3.0 AS ratio, "
      "(range % 1000) * 0.25 AS price, 'item ' || (range % 100000) AS name, "
      "CASE WHEN range % 10 = 0 THEN 'with, comma ' || range ELSE 'plain' || (range % 997) END AS note, "
      "DATE '2000-01-01' + (range % 10000)::INTEGER AS day, "
      "TIMESTAMP '2020-01-01 00:00:00' + to_microseconds(range * 1000003) AS at, range % 3 = 0 AS flag, "
      "CASE WHEN range % 5 = 0 THEN NULL ELSE range * 31 END AS maybe FROM range(" +
      std::to_string(rows) + ")");
  if (!table.ok()) return std::fprintf(stderr, "Error: %s\n", table.error().message().c_str()), 1;
  const engine::Frame frame = *table;
  std::printf("table: %zu rows, %zu columns, built in %.2f s; %d runs each, alternating; folder %s\n", frame.height(),
              frame.width(), std::chrono::duration<double>(Clock::now() - built).count(), runs, folder.c_str());

  std::vector<Pair> pairs = {
      {"CSV",
       [&](const std::string& p) { return check(writers::write_csv({}, writers::ExportTarget::file(p), frame)); },
       [&](const std::string& p) { return duckdb_copy(frame, p, "FORMAT csv, HEADER true"); }},
      {"Parquet",
       [&](const std::string& p) { return check(writers::write_parquet(writers::ExportTarget::file(p), frame)); },
       [&](const std::string& p) {
         return duckdb_copy(frame, p, "FORMAT parquet, COMPRESSION zstd, ROW_GROUP_SIZE 262144");
       }},
      {"JSON Lines",
       [&](const std::string& p) {
         return check(writers::write_json(writers::JsonLayout::Lines, writers::ExportTarget::file(p), frame));
       },
       [&](const std::string& p) { return duckdb_copy(frame, p, "FORMAT json"); }},
  };
  for (const auto& pair : pairs) {
    std::string ours_path = (folder / "ours").string();
    std::string theirs_path = (folder / "duckdb").string();
    double best_ours = 1e300, best_theirs = 1e300;
    std::string every;
    for (int run = 0; run < runs; ++run) {
      // Each side writes over its own file of the last run, as a user exporting again would.
      double theirs = seconds_of([&] { return pair.theirs(theirs_path); });
      double ours = seconds_of([&] { return pair.ours(ours_path); });
      best_ours = std::min(best_ours, ours);
      best_theirs = std::min(best_theirs, theirs);
      every += " " + std::to_string(ours).substr(0, 5) + "/" + std::to_string(theirs).substr(0, 5);
    }
    std::printf("%-10s ours %.3f s (%.0f MiB), DuckDB COPY %.3f s (%.0f MiB), ratio %.2f; every run ours/duckdb:%s\n",
                pair.name, best_ours, file_mib(ours_path), best_theirs, file_mib(theirs_path), best_ours / best_theirs,
                every.c_str());
  }
  std::filesystem::remove_all(folder);
  return 0;
}
