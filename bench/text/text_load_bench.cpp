// text_load_bench [LINES] [FOLDER] [RUNS]
// Writes LINES rows (default 1,000,000) three ways into FOLDER (default a temporary one): fixed-width, logfmt
// and CSV. Each load runs in a child process of its own (time and peak memory are its own): our fixed-width
// reader with the widths given and with the widths detected, our logfmt reader, and as the reference DuckDB's
// read_csv(..., all_varchar = true) of the CSV into a table: the same rows as text columns, parsed by DuckDB's
// parallel CSV reader. No type inference anywhere. The cases alternate RUNS times (default 3) and the fastest
// run of each counts, the one least disturbed by other load on the machine.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

#include "../support/child_run.hpp"
#include "engine/sql_context.hpp"
#include "readers/reader.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Report {
  double seconds = 0;
  std::size_t rows = 0, columns = 0;
};

const char* NAMES[] = {"ann", "bob", "cyd", "dora", "eve", "frank", "gus", "hanna", "ivo", "jules"};
const char* CITIES[] = {"Paris", "Lyon", "Marseille", "Lille", "Nantes", "Toulouse", "Bordeaux", "Nice"};
const char* STATUS[] = {"ok", "warn", "error"};

// Row i as its six field texts.
void fields(std::size_t i, std::string (&f)[6]) {
  f[0] = std::to_string(i);
  f[1] = NAMES[i % 10];
  f[2] = CITIES[(i * 7) % 8];
  f[3] = std::to_string((i * 37) % 100000 / 100.0).substr(0, 7);
  char ts[32];
  std::snprintf(ts, sizeof ts, "2024-01-%02zuT%02zu:%02zu:%02zuZ", 1 + i % 28, i % 24, i % 60, (i * 7) % 60);
  f[4] = ts;
  f[5] = STATUS[i % 3];
}

void write_files(std::size_t lines, const std::string& dir) {
  const int widths[] = {9, 7, 11, 9, 21, 6};
  FILE* fwf = std::fopen((dir + "/bench.fwf").c_str(), "w");
  FILE* log = std::fopen((dir + "/bench.logfmt").c_str(), "w");
  FILE* csv = std::fopen((dir + "/bench.csv").c_str(), "w");
  const char* keys[] = {"id", "name", "city", "amount", "ts", "status"};
  std::fprintf(fwf, "%-9s %-7s %-11s %-9s %-21s %-6s\n", keys[0], keys[1], keys[2], keys[3], keys[4], keys[5]);
  std::fprintf(csv, "id,name,city,amount,ts,status,msg\n");
  std::string f[6];
  for (std::size_t i = 0; i < lines; ++i) {
    fields(i, f);
    for (int k = 0; k < 6; ++k) std::fprintf(fwf, k < 5 ? "%-*s " : "%-*s\n", widths[k], f[k].c_str());
    std::fprintf(log, "id=%s name=%s city=%s amount=%s ts=%s status=%s msg=\"request %s done\"\n", f[0].c_str(),
                 f[1].c_str(), f[2].c_str(), f[3].c_str(), f[4].c_str(), f[5].c_str(), f[0].c_str());
    std::fprintf(csv, "%s,%s,%s,%s,%s,%s,request %s done\n", f[0].c_str(), f[1].c_str(), f[2].c_str(), f[3].c_str(),
                 f[4].c_str(), f[5].c_str(), f[0].c_str());
  }
  std::fclose(fwf);
  std::fclose(log);
  std::fclose(csv);
}

int read_with(const velmor::readers::ReaderConfig& reader, const std::string& path, Report& out) {
  auto t0 = Clock::now();
  auto frames = velmor::readers::read(reader, velmor::readers::input::File{path});
  out.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!frames.ok()) {
    std::fprintf(stderr, "Error: %s\n", frames.error().message().c_str());
    return 1;
  }
  out.rows = (*frames)[0].second.height();
  out.columns = (*frames)[0].second.width();
  return 0;
}

int duckdb_csv(const std::string& path, Report& out) {
  velmor::engine::SqlContext context;
  auto t0 = Clock::now();
  auto frame = context.query("SELECT * FROM read_csv('" + path + "', all_varchar = true)");
  out.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!frame.ok()) {
    std::fprintf(stderr, "Error: %s\n", frame.error().message().c_str());
    return 1;
  }
  out.rows = frame->height();
  out.columns = frame->width();
  return 0;
}

double file_size(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return static_cast<double>(st.st_size);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t lines = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  std::string dir;
  bool own_dir = argc <= 2;
  if (own_dir) {
    char pattern[] = "/tmp/velmor-text-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    dir = pattern;
  } else {
    dir = argv[2];
  }
  write_files(lines, dir);
  using namespace velmor::readers;
  struct Case {
    const char* label;
    std::string path;
    std::function<int(Report&)> body;
  };
  std::string fwf = dir + "/bench.fwf", log = dir + "/bench.logfmt", csv = dir + "/bench.csv";
  Case cases[] = {
      {"duckdb read_csv (all text)", csv, [&](Report& r) { return duckdb_csv(csv, r); }},
      {"fwf, widths given", fwf,
       [&](Report& r) {
         return read_with(FwfToDataFrame{{9, 7, 11, 9, 21, 6}, true, 1, true}, fwf, r);
       }},
      {"fwf, widths detected", fwf, [&](Report& r) { return read_with(FwfToDataFrame{}, fwf, r); }},
      {"logfmt", log, [&](Report& r) { return read_with(LogfmtToDataFrame{}, log, r); }},
  };
  int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  constexpr std::size_t CASES = std::size(cases);
  Report best[CASES];
  long peaks[CASES] = {};
  for (int run = 0; run < runs; ++run)
    for (std::size_t i = 0; i < CASES; ++i) {
      Report r;
      long peak = 0;
      if (!velmor::bench::run_child<Report>(cases[i].body, r, peak)) {
        std::fprintf(stderr, "%s failed\n", cases[i].label);
        return 1;
      }
      if (run == 0 || r.seconds < best[i].seconds) best[i] = r;
      peaks[i] = std::max(peaks[i], peak);
    }
  const double mb = 1024.0 * 1024.0;
  std::printf("%zu lines, fastest of %d runs\n", lines, runs);
  for (std::size_t i = 0; i < CASES; ++i) {
    const Report& r = best[i];
    double size = file_size(cases[i].path);
    std::printf("%-28s %7.3f s  %5.2fx ref  %zu x %zu  %6.0f MiB file %7.1f MiB/s  peak RSS %6.0f MiB (%.2fx file)\n",
                cases[i].label, r.seconds, r.seconds / best[0].seconds, r.rows, r.columns, size / mb,
                size / mb / r.seconds, peaks[i] / mb, peaks[i] / size);
  }
  if (own_dir) std::filesystem::remove_all(dir);
  return 0;
}
