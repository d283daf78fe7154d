// grid_bench [ROWS]
// On one table of ROWS rows (default 10,000,000) and 20 columns of the common types:
//  - widths: column_widths against DuckDB computing max(length(col)) over the same columns, in the same process;
//  - window: the 20-column row window of one screen of rows at the top, the middle and the end;
//  - frame: one whole 240x67 frame of the grid drawn there (row window included), alone and with the terminal's diff
//    and ANSI output, while the selection moves one row per frame;
//  - memory: the resident size before and after opening a view on the table (a view must not copy it).
// Prints medians of several runs and the ratios.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../support/counting_backend.hpp"
#include "engine/sql_context.hpp"
#include "tui/kit/terminal.hpp"
#include "tui/misc/width_calculators.hpp"
#include "tui/table.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using velmor::engine::Frame;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct Timing {
  double median = 0, best = 0;
};

// Several runs: the median, and the fastest (the least disturbed by other work on the machine).
template <typename F>
Timing timing_ms(int runs, F&& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    f();
    t.push_back(ms_since(t0));
  }
  std::sort(t.begin(), t.end());
  return {t[t.size() / 2], t.front()};
}

template <typename F>
double median_ms(int runs, F&& f) {
  return timing_ms(runs, f).median;
}

double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * 4096.0 / (1024.0 * 1024.0);
}

constexpr std::uint16_t WIDTH = 240, HEIGHT = 67;

const char* const COLUMNS[] = {
    "i AS id",
    "(i % 100000 - 50000)::INTEGER AS small_int",
    "(hash(i) % 1000000000000)::BIGINT AS big_int",
    "i / 7.0 AS ratio",
    "((i * 2654435761) % 1000003) / 1000.0 AS measure",
    "((i % 1000) / 3.0)::FLOAT AS single",
    "'name_' || (i % 10000) AS name",
    "['alpha', 'Zürich', '東京都', 'naïve café', 'x'][i % 5 + 1] AS city",
    "md5(i::VARCHAR) AS digest",
    "DATE '2000-01-01' + (i % 10000)::INTEGER AS day",
    "TIMESTAMP '2000-01-01' + to_seconds(i) AS stamp",
    "i % 2 = 0 AS flag",
    "(i % 30000)::SMALLINT AS short",
    "(i % 4000000000)::UINTEGER AS unsigned",
    "((i % 100000) / 100.0)::DECIMAL(12, 2) AS price",
    "CASE WHEN i % 3 = 0 THEN NULL ELSE 'v' || i END AS sparse",
    "CASE WHEN i % 5 = 0 THEN NULL ELSE i * 3 END AS sparse_int",
    "CASE WHEN i % 7 = 0 THEN NULL ELSE i / 3.0 END AS sparse_ratio",
    "'lorem ipsum dolor sit amet ' || (i % 977) AS phrase",
    "(i % 100)::TINYINT AS tiny",
};

}  // namespace

int main(int argc, char** argv) {
  std::size_t rows = argc > 1 ? std::stoull(argv[1]) : 10000000;
  velmor::engine::SqlContext ctx;
  std::string select, lengths;
  for (const char* c : COLUMNS) select += std::string(select.empty() ? "" : ", ") + c;
  auto t0 = Clock::now();
  auto frame = ctx.query("SELECT " + select + " FROM range(" + std::to_string(rows) + ") t(i)");
  if (!frame.ok()) {
    std::fprintf(stderr, "Error: %s\n", frame.error().message().c_str());
    return 1;
  }
  std::printf("table: %zu rows x %zu columns built in %.0f ms, resident %.0f MB\n", frame->height(), frame->width(),
              ms_since(t0), resident_mb());
  ctx.register_frame("t", *frame);
  for (const auto& c : frame->schema())
    lengths += std::string(lengths.empty() ? "" : ", ") + "max(length(\"" + c.name + "\"::VARCHAR))";

  std::vector<std::uint16_t> widths;
  double ours = median_ms(5, [&] { widths = velmor::column_widths(*frame, std::nullopt); });
  double duck = median_ms(5, [&] {
    auto r = ctx.query("SELECT " + lengths + " FROM t");
    if (!r.ok()) std::fprintf(stderr, "Error: %s\n", r.error().message().c_str());
  });
  std::printf("widths: ours %.1f ms, DuckDB max(length) %.1f ms, ratio %.2f\n", ours, duck, ours / duck);
  for (std::size_t c = 0; c < frame->width(); ++c) {
    double one = median_ms(3, [&] { velmor::column_width(*frame, c, std::nullopt); });
    double ref = median_ms(
        3, [&] { auto r = ctx.query("SELECT max(length(\"" + frame->schema()[c].name + "\"::VARCHAR)) FROM t"); });
    std::printf("  %-14s %-14s ours %7.1f ms  DuckDB %7.1f ms\n", frame->schema()[c].name.c_str(),
                frame->schema()[c].dtype.name().c_str(), one, ref);
  }
  std::printf("widths:");
  for (auto w : widths) std::printf(" %u", unsigned(w));
  std::printf("\n");

  for (std::size_t offset : {std::size_t(0), rows / 2, rows - std::min<std::size_t>(rows, 60)}) {
    Timing window = timing_ms(41, [&] {
      auto r = frame->row_window(offset, 60);
      if (!r.ok()) std::fprintf(stderr, "Error: %s\n", r.error().message().c_str());
    });
    std::printf("row window of 60 rows at row %zu: median %.3f ms, best %.3f ms\n", offset, window.median, window.best);
  }

  const std::vector<velmor::StepDescription> steps = {{velmor::StepKind::Table, "t"}};
  velmor::kit::Buffer buffer(velmor::kit::Rect(0, 0, WIDTH, HEIGHT));
  velmor::kit::Terminal terminal(std::make_unique<velmor::bench::CountingBackend>(WIDTH, HEIGHT));
  for (std::size_t at : {std::size_t(0), rows / 2, rows - 1}) {
    auto view = velmor::new_tab_view(*frame);
    view.selected_row = at;
    auto draw = [&](velmor::kit::Frame& f) { velmor::render_table_block(view, steps, f.area(), f, true); };
    auto step = [&] { view.selected_row = *view.selected_row == at ? (at == 0 ? 1 : at - 1) : at; };
    Timing alone = timing_ms(101, [&] {
      step();
      buffer.reset();
      velmor::kit::Frame f(buffer, buffer.area());
      draw(f);
    });
    Timing output = timing_ms(101, [&] {
      step();
      if (!terminal.draw(draw).ok()) std::fprintf(stderr, "Error: draw failed\n");
    });
    std::printf(
        "frame %ux%u at row %zu: drawn median %.3f ms (best %.3f), with diff and output median %.3f ms "
        "(best %.3f)\n",
        WIDTH, HEIGHT, at, alone.median, alone.best, output.median, output.best);
  }

  double before = resident_mb();
  auto view = velmor::new_tab_view(*frame);
  std::printf("memory: %.0f MB before the view, %.0f MB after (+%.0f MB); the view shares the table: %s\n", before,
              resident_mb(), resident_mb() - before, view.frame.shares_table_with(*frame) ? "yes" : "no");
  return 0;
}
