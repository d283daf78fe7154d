// csv_load_bench FILE.csv [RUNS]
// One child loads the file through our path (CSV reader + type inference + catalogue registration), another
// runs DuckDB's read_csv(..., all_varchar = true) into a table, the same work without typing. Each runs in its
// own process so that peak memory is its own; the two alternate RUNS times (default 3) and the fastest run of
// each counts, which is the one least disturbed by other load on the machine. Our child also times
// SELECT * of the table and a 50-row window at row 9,000,000; a third child times the quoting scan alone.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../support/child_run.hpp"
#include "engine/csv_quoting.hpp"
#include "misc/sql/catalogue.hpp"
#include "readers/csv_reader.hpp"
#include "readers/type_inference.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Report {
  double load = 0, read = 0, infer = 0, register_ = 0, share = 0, window = 0, quoting = 0;
  bool quoted_line_break = false;  // our read then runs in one thread
  long peak_read = 0, peak_infer = 0, peak_register = 0;  // the child's peak RSS at the end of each step
  std::size_t rows = 0, columns = 0;
  char types[512] = {};
};

long peak_so_far() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss * 1024;
}

int fail(const velmor::Error& e) {
  std::fprintf(stderr, "Error: %s\n", e.message().c_str());
  return 1;
}

int our_path(const std::string& path, Report& out) {
  auto t0 = Clock::now();
  auto read = velmor::readers::CsvToDataFrame{}.read(velmor::readers::input::File{path});
  if (!read.ok()) return fail(read.error());
  // Moved out, as start-up does, so that the frame is the only handle of its table.
  auto frame = std::move((*read)[0].second);
  out.read = seconds_since(t0);
  out.peak_read = peak_so_far();
  auto t1 = Clock::now();
  velmor::readers::InferenceOptions chosen;  // the default inference: int and float
  velmor::readers::infer_frame_types(velmor::readers::type_inference_from_options(chosen), frame);
  out.infer = seconds_since(t1);
  out.peak_infer = peak_so_far();
  auto t2 = Clock::now();
  auto catalogue = velmor::sql::lock_catalogue();
  auto name = catalogue->register_frame((*read)[0].first, frame, velmor::readers::origin::File{path});
  read = velmor::Error("");  // the registered frame is the only handle left
  out.register_ = seconds_since(t2);
  out.peak_register = peak_so_far();
  out.load = seconds_since(t0);
  out.rows = frame.height();
  out.columns = frame.width();
  std::string types;
  for (const auto& c : frame.schema()) types += c.dtype.name() + " ";
  std::snprintf(out.types, sizeof out.types, "%s", types.c_str());

  auto t3 = Clock::now();
  auto all = catalogue->run_query("SELECT * FROM \"" + name + "\"");
  out.share = seconds_since(t3);
  if (!all.ok()) return fail(all.error());
  if (!all->shares_table_with(frame)) return fail(velmor::Error("SELECT * copied the table"));
  std::vector<double> windows;
  for (int i = 0; i < 21; ++i) {
    auto t4 = Clock::now();
    auto rows = all->row_window(9000000, 50);
    windows.push_back(seconds_since(t4));
    if (!rows.ok()) return fail(rows.error());
  }
  std::sort(windows.begin(), windows.end());
  out.window = windows[windows.size() / 2];
  return 0;
}

// The scan for line breaks inside quotes that our read makes before the engine's, alone: part of `read` above.
int quoting_scan(const std::string& path, Report& out) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return fail(velmor::Error("cannot open " + path));
  auto size = static_cast<std::size_t>(::lseek(fd, 0, SEEK_END));
  auto t0 = Clock::now();
  auto quoting = velmor::engine::csv_quoting(velmor::engine::ByteSource::file(fd, size), ',', '"');
  out.quoting = seconds_since(t0);
  out.quoted_line_break = quoting.quoted_line_break;
  ::close(fd);
  return 0;
}

int duckdb_path(const std::string& path, Report& out) {
  std::string quoted;
  for (char c : path) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  velmor::engine::SqlContext context;
  auto t0 = Clock::now();
  auto frame = context.query("SELECT * FROM read_csv('" + quoted + "', all_varchar = true)");
  out.load = seconds_since(t0);
  if (!frame.ok()) return fail(frame.error());
  out.rows = frame->height();
  out.columns = frame->width();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: csv_load_bench FILE.csv [RUNS]\n");
    return 2;
  }
  int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 3;
  std::string path = argv[1];
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return fail(velmor::Error("cannot open " + path));
  std::fseek(f, 0, SEEK_END);
  double size = static_cast<double>(std::ftell(f));
  std::fclose(f);

  Report ours, theirs;
  long our_peak = 0, their_peak = 0;
  using velmor::bench::run_child;
  std::vector<double> our_times, their_times;
  for (int run = 0; run < runs; ++run) {
    Report o, t;
    long op = 0, tp = 0;
    if (!run_child<Report>([&](Report& r) { return duckdb_path(path, r); }, t, tp))
      return fail(velmor::Error("the DuckDB run failed"));
    if (!run_child<Report>([&](Report& r) { return our_path(path, r); }, o, op))
      return fail(velmor::Error("our run failed"));
    Report q;
    long qp = 0;
    if (!run_child<Report>([&](Report& r) { return quoting_scan(path, r); }, q, qp))
      return fail(velmor::Error("the quoting scan failed"));
    o.quoting = q.quoting;
    o.quoted_line_break = q.quoted_line_break;
    our_times.push_back(o.load);
    their_times.push_back(t.load);
    if (run == 0 || o.load < ours.load) ours = o;
    if (run == 0 || t.load < theirs.load) theirs = t;
    our_peak = std::max(our_peak, op);
    their_peak = std::max(their_peak, tp);
  }

  const double mb = 1024.0 * 1024.0;
  std::printf("file: %s, %.0f MiB, %zu rows, %zu columns\n", path.c_str(), size / mb, ours.rows, ours.columns);
  std::printf("types after inference: %s\n", ours.types);
  std::printf("ours:   %.3f s (read %.3f + infer %.3f + register %.3f), peak RSS %.0f MiB (%.2fx file)\n", ours.load,
              ours.read, ours.infer, ours.register_, our_peak / mb, our_peak / size);
  std::printf("ours, peak RSS after read %.2fx, after inference %.2fx, after registration %.2fx file\n",
              ours.peak_read / size, ours.peak_infer / size, ours.peak_register / size);
  std::printf("duckdb: %.3f s read_csv(all_varchar) into a table, peak RSS %.0f MiB (%.2fx file)\n", theirs.load,
              their_peak / mb, their_peak / size);
  std::printf("quoting scan before our read: %.3f s (%.3f of duckdb's read, in the run of our fastest load)%s\n",
              ours.quoting, ours.quoting / theirs.load,
              ours.quoted_line_break ? "; a quoted line break: our read runs in one thread" : "");
  std::string all;
  for (int run = 0; run < runs; ++run) all += fmt::format(" {:.2f}/{:.2f}", our_times[run], their_times[run]);
  std::printf("every run, ours/duckdb seconds:%s\n", all.c_str());
  std::printf("ratio ours/duckdb (fastest of each): %.2f\n", ours.load / theirs.load);
  std::printf("SELECT * FROM table: %.3f ms (shares the frame)\n", ours.share * 1e3);
  std::printf("50-row window at row 9,000,000: %.3f ms (median of 21)\n", ours.window * 1e3);
  return 0;
}
