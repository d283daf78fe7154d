// plots_bench [ROWS]
// On one table of ROWS rows (default 5,000,000) with a float, an integer and a text column of 12 values:
//  - histogram of the float in 24 buckets, against DuckDB bucketing the same column by a GROUP BY;
//  - histogram of the text, against DuckDB's GROUP BY ... ORDER BY count;
//  - scatter points of float against integer, against a bare parallel scan of both columns as doubles;
//  - the same coloured by the text, against DuckDB selecting the pairs ordered by the text;
//  - the first 240x67 frame of the scatter plot with every point (it finds the points its cells show), and the
//    frames after it, against the same plot of 1,000 points.
// Prints medians of several runs and the ratios (ours / reference).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../support/median.hpp"
#include "engine/row_scan.hpp"
#include "engine/sql_context.hpp"
#include "tui/kit/buffer.hpp"
#include "tui/kit/terminal.hpp"
#include "tui/plots/histogram_plot.hpp"
#include "tui/plots/scatter_plot.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace velmor;

using velmor::bench::median_ms;

void report(const char* what, double ours, double reference, const char* against) {
  std::printf("%-34s %9.2f ms   %-30s %9.2f ms   ratio %.2f\n", what, ours, against, reference, ours / reference);
}

engine::Frame must(Result<engine::Frame> frame, const char* what) {
  if (!frame.ok()) {
    std::fprintf(stderr, "%s: %s\n", what, frame.error().message().c_str());
    std::exit(1);
  }
  return *frame;
}

double draw_ms(ScatterPlot& plot) {
  kit::Buffer buf(kit::Rect(0, 0, 240, 67));
  return median_ms(9, [&] {
    buf.reset();
    kit::Frame frame(buf, buf.area());
    plot.render(buf.area(), frame, false);
  });
}

// The first frame of a plot, which finds the points its cells show.
double first_frame_ms(const ScatterData& data) {
  std::vector<double> t;
  for (int i = 0; i < 3; ++i) {
    ScatterPlot plot(data);
    t.push_back(median_ms(1, [&] {
      kit::Buffer buf(kit::Rect(0, 0, 240, 67));
      kit::Frame frame(buf, buf.area());
      plot.render(buf.area(), frame, false);
    }));
  }
  std::sort(t.begin(), t.end());
  return t[1];
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 5'000'000;
  engine::SqlContext sql;
  sql.register_frame("t", must(sql.query("SELECT ((hash(i) % 1000003) / 1000.0)::DOUBLE AS x, "
                                         "(i % 100000)::BIGINT AS y, 'group_' || (i % 12) AS kind FROM range(" +
                                         std::to_string(rows) + ") r(i)"),
                               "the table"));
  engine::Frame t = *sql.find("t");
  std::printf("%zu rows\n", t.height());
  constexpr int RUNS = 7;

  double ours = median_ms(RUNS, [&] { (void)build_histogram(t, "x", 24); });
  double duck = median_ms(RUNS, [&] {
    must(sql.query("WITH b AS (SELECT min(x) AS lo, (max(x) - min(x)) / 24 AS w FROM t) "
                   "SELECT least(floor((x - lo) / w), 23) AS bucket, count(*) FROM t, b WHERE x IS NOT NULL "
                   "GROUP BY bucket ORDER BY bucket"),
         "buckets");
  });
  report("histogram, 24 buckets of a float", ours, duck, "DuckDB GROUP BY bucket");

  ours = median_ms(RUNS, [&] { (void)build_histogram(t, "kind", 0); });
  duck = median_ms(RUNS, [&] {
    must(sql.query("SELECT kind, count(*) AS n FROM t GROUP BY kind ORDER BY n DESC"), "value counts");
  });
  report("histogram of a text column", ours, duck, "DuckDB GROUP BY value");

  const engine::ScanColumn both[] = {engine::as_float64(0), engine::as_float64(1)};
  double scan = median_ms(RUNS, [&] {
    std::atomic<std::size_t> seen = 0;
    (void)engine::scan_rows_parallel(t, both, [&](std::size_t, std::span<const engine::ColumnChunk> c) {
      std::size_t n = 0;
      for (std::size_t i = 0; i < c[0].size(); ++i) n += c[0].is_valid(i) && c[1].is_valid(i);
      seen += n;
      return true;
    });
  });
  ours = median_ms(RUNS, [&] { (void)scatter_points(t, "x", "y", std::nullopt); });
  report("scatter points", ours, scan, "bare scan of both columns");

  ours = median_ms(RUNS, [&] { (void)scatter_points(t, "x", "y", std::string("kind")); });
  duck = median_ms(RUNS, [&] {
    must(sql.query("SELECT kind, x::DOUBLE, y::DOUBLE FROM t WHERE x IS NOT NULL AND y IS NOT NULL ORDER BY kind"),
         "pairs by group");
  });
  report("scatter points coloured by text", ours, duck, "DuckDB pairs ORDER BY group");

  auto all = scatter_points(t, "x", "y", std::string("kind"));
  auto few = scatter_points(must(sql.query("SELECT * FROM t LIMIT 1000"), "few rows"), "x", "y", std::string("kind"));
  if (!all.ok() || !few.ok()) return 1;
  std::printf("%-34s %9.2f ms\n", "scatter first frame, every point", first_frame_ms(*all));
  ScatterPlot all_plot(std::move(*all)), few_plot(std::move(*few));
  report("scatter next frames, every point", draw_ms(all_plot), draw_ms(few_plot), "same plot of 1,000 points");
  return 0;
}
