// startup_bench FILE [RUNS]
// The start-up road of `zv FILE` up to its first grid, without a terminal: the tables loaded as start-up loads
// them (reader, type inference, catalogue registration), the tabs opened (column widths) and the first frame drawn
// and written to a 240x67 terminal that counts bytes. The reference is DuckDB reading the same file plainly into
// a table: read_csv(all_varchar = true) for CSV, read_parquet for Parquet. Each run is its own child process, so
// that time and peak memory are its own; ours and the reference alternate RUNS times (default 5) and medians count.
// Our child then checks that SELECT * of the table shares it and times a 50-row window near its end. For a CSV, a
// third child times the scan for line breaks inside quotes that our read makes before the engine's, alone.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/child_run.hpp"
#include "../support/counting_backend.hpp"
#include "../support/median.hpp"
#include "app/app.hpp"
#include "app/draw_frame.hpp"
#include "app/load_tables.hpp"
#include "app/startup_tabs.hpp"
#include "engine/csv_quoting.hpp"
#include "engine/sql_context.hpp"
#include "misc/sql/catalogue.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace velmor;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

long peak_so_far() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss * 1024;
}

struct Report {
  double load = 0, grid = 0;  // seconds from the start; the grid is drawn after the load
  double share = 0, window = 0;
  double load_cpu = 0;             // CPU seconds of every thread of the process during the load
  double quoting = 0;              // the quoting scan alone
  bool quoted_line_break = false;  // our read then runs in one thread
  long peak_load = 0;              // peak resident bytes when the load ended
  std::size_t rows = 0, columns = 0, frame_bytes = 0;
  char types[512] = {};
};

int fail(const Error& e) {
  std::fprintf(stderr, "Error: %s\n", e.message().c_str());
  return 1;
}

// SELECT * of the registered table must give the table itself; a window of rows is what every frame reads.
int time_table_reads(const engine::Frame& frame, Report& out) {
  std::string name = registered_table_names().front();
  auto t0 = Clock::now();
  auto all = sql::lock_catalogue()->run_query("SELECT * FROM \"" + name + "\"");
  out.share = seconds_since(t0);
  if (!all.ok()) return fail(all.error());
  if (!all->shares_table_with(frame)) return fail(Error("SELECT * copied the table"));
  std::vector<double> windows;
  std::size_t at = frame.height() > 100 ? frame.height() - 100 : 0;
  for (int i = 0; i < 21; ++i) {
    auto t1 = Clock::now();
    auto rows = all->row_window(at, 50);
    windows.push_back(seconds_since(t1));
    if (!rows.ok()) return fail(rows.error());
  }
  out.window = bench::median_of(std::move(windows));
  return 0;
}

int ours(const std::string& path, Report& out) {
  Args args;  // the default inference: int and float
  args.sources = {path};
  auto t0 = Clock::now();
  double cpu0 = bench::process_cpu_ms();
  if (auto loaded = load_startup_tables(args); !loaded.ok()) return fail(loaded.error());
  out.load = seconds_since(t0);
  out.load_cpu = (bench::process_cpu_ms() - cpu0) / 1e3;
  out.peak_load = peak_so_far();
  auto tabs = open_initial_tabs(registered_table_names());
  if (!tabs.ok()) return fail(tabs.error());
  App app;
  app.tabs = std::move(*tabs);
  auto backend = std::make_unique<bench::CountingBackend>(240, 67);
  bench::CountingBackend& counted = *backend;
  kit::Terminal terminal(std::move(backend));
  if (auto drawn = draw_frame(app, terminal); !drawn.ok()) return fail(drawn.error());
  out.grid = seconds_since(t0);
  out.frame_bytes = counted.bytes;
  const auto& frame = app.tabs.front().base.frame;
  out.rows = frame.height();
  out.columns = frame.width();
  std::string types;
  for (const auto& c : frame.schema()) types += c.dtype.name() + " ";
  std::snprintf(out.types, sizeof out.types, "%s", types.c_str());
  return time_table_reads(frame, out);
}

int quoting_scan(const std::string& path, Report& out) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return fail(Error("cannot open " + path));
  auto size = static_cast<std::size_t>(::lseek(fd, 0, SEEK_END));
  auto t0 = Clock::now();
  auto quoting = engine::csv_quoting(engine::ByteSource::file(fd, size), ',', '"');
  out.quoting = seconds_since(t0);
  out.quoted_line_break = quoting.quoted_line_break;
  ::close(fd);
  return 0;
}

std::string sql_literal(const std::string& path) {
  std::string out = "'";
  for (char c : path) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

int reference(const std::string& scan, Report& out) {
  engine::SqlContext context;
  auto t0 = Clock::now();
  double cpu0 = bench::process_cpu_ms();
  auto frame = context.query("SELECT * FROM " + scan);
  out.load = seconds_since(t0);
  out.load_cpu = (bench::process_cpu_ms() - cpu0) / 1e3;
  out.peak_load = peak_so_far();
  if (!frame.ok()) return fail(frame.error());
  out.rows = frame->height();
  out.columns = frame->width();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: startup_bench FILE [RUNS]\n");
    return 2;
  }
  std::string path = argv[1];
  int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
  std::error_code error;
  double size = static_cast<double>(std::filesystem::file_size(path, error));
  if (error) return fail(Error("cannot read the size of " + path));
  bool parquet = path.ends_with(".parquet");
  std::string scan =
      parquet ? "read_parquet(" + sql_literal(path) + ")" : "read_csv(" + sql_literal(path) + ", all_varchar = true)";

  std::vector<double> load, grid, theirs, ratios, cpu, their_cpu, quoting;
  bool quoted_line_break = false;
  long our_peak = 0, our_peak_load = 0, their_peak = 0;
  Report last;
  for (int run = 0; run < runs; ++run) {
    Report o, t;
    long op = 0, tp = 0;
    if (!bench::run_child<Report>([&](Report& r) { return reference(scan, r); }, t, tp))
      return fail(Error("the DuckDB run failed"));
    if (!bench::run_child<Report>([&](Report& r) { return ours(path, r); }, o, op))
      return fail(Error("our run failed"));
    if (!parquet) {
      Report q;
      long qp = 0;
      if (!bench::run_child<Report>([&](Report& r) { return quoting_scan(path, r); }, q, qp))
        return fail(Error("the quoting scan failed"));
      quoting.push_back(q.quoting);
      quoted_line_break = q.quoted_line_break;
    }
    load.push_back(o.load);
    grid.push_back(o.grid - o.load);
    theirs.push_back(t.load);
    ratios.push_back(o.load / t.load);
    cpu.push_back(o.load_cpu);
    their_cpu.push_back(t.load_cpu);
    our_peak = std::max(our_peak, op);
    our_peak_load = std::max(our_peak_load, o.peak_load);
    their_peak = std::max(their_peak, tp);
    last = o;
  }
  const double mib = 1024.0 * 1024.0;
  std::printf("file: %s, %.0f MiB, %zu rows, %zu columns\n", path.c_str(), size / mib, last.rows, last.columns);
  std::printf("types: %s\n", last.types);
  std::string all;
  for (int run = 0; run < runs; ++run)
    all += " " + std::to_string(load[run]).substr(0, 5) + "/" + std::to_string(theirs[run]).substr(0, 5);
  std::printf("every run, ours/duckdb load seconds:%s\n", all.c_str());
  std::printf("load: ours %.3f s, duckdb %s %.3f s (medians); ratio of the medians %.3f, median of the ratios %.3f\n",
              bench::median_of(load), parquet ? "read_parquet" : "read_csv(all_varchar)", bench::median_of(theirs),
              bench::median_of(load) / bench::median_of(theirs), bench::median_of(ratios));
  std::printf("load CPU time: ours %.2f s, duckdb %.2f s (medians); ratio %.3f\n", bench::median_of(cpu),
              bench::median_of(their_cpu), bench::median_of(cpu) / bench::median_of(their_cpu));
  if (!parquet)
    std::printf("quoting scan before our read: %.3f s (median; %.3f of duckdb's read)%s\n", bench::median_of(quoting),
                bench::median_of(quoting) / bench::median_of(theirs),
                quoted_line_break ? "; a quoted line break: our read runs in one thread" : "");
  std::printf("first grid: %.3f s after the load's end (median), %zu bytes written\n", bench::median_of(grid),
              last.frame_bytes);
  std::printf("SELECT * of the table: %.3f ms (shares it); a 50-row window near its end: %.3f ms (median of 21)\n",
              last.share * 1e3, last.window * 1e3);
  std::printf(
      "peak RSS: ours %.0f MiB at the load's end (%.2fx file), %.0f MiB with the first grid (%.2fx); "
      "duckdb %.0f MiB (%.2fx)\n",
      our_peak_load / mib, our_peak_load / size, our_peak / mib, our_peak / size, their_peak / mib, their_peak / size);
  return 0;
}
