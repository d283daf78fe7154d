// search_job_bench [ROWS] [FUZZY_ROWS]
// On one table of ROWS rows (default 10,000,000) and 10 columns of common types:
//  - plain: start_search until its final result is published, against DuckDB materialising the same rows with
//    contains(col::VARCHAR, query) over every column, in the same process, for queries hitting few to many rows;
//  - fuzzy: the same job in fuzzy mode over the first FUZZY_ROWS rows (default 1,000,000);
//  - cancelling: how soon a job replaced by a newer one (a new keystroke) stops;
//  - drawing: the grid of the table drawn over and over while a search runs, against the same with no search.
// Prints medians of several runs and the ratios.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../../support/median.hpp"
#include "engine/sql_context.hpp"
#include "tui/kit/terminal.hpp"
#include "tui/misc/width_calculators.hpp"
#include "tui/search/search_job.hpp"
#include "tui/table.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using velmor::engine::Frame;
using velmor::search::SearchMode;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

using velmor::bench::median_ms;

const char* const COLUMNS[] = {
    "i AS id",
    "((i * 7919) % 1000003)::INTEGER AS code",
    "'user_' || (i % 100000) AS name",
    "md5(i::VARCHAR)[1:12] AS token",
    "i / 7.0 AS ratio",
    "((i % 1000) / 3.0)::FLOAT AS score",
    "DATE '2000-01-01' + (i % 10000)::INTEGER AS day",
    "['red', 'green', 'blue', 'Zürich'][i % 4 + 1] AS colour",
    "i % 2 = 0 AS flag",
    "'lorem ipsum ' || (i % 977) AS phrase",
};

// The final result of a search and the rows it holds.
std::size_t search_rows(const Frame& frame, const std::string& query, SearchMode mode) {
  auto job = velmor::search::start_search(frame, query, mode);
  while (job.running()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  auto result = job.take_result();
  return result ? result->height() : 0;
}

std::string contains_filter(const Frame& frame, const std::string& query) {
  std::string where;
  for (const auto& c : frame.schema())
    where += std::string(where.empty() ? "" : " OR ") + "contains(\"" + c.name + "\"::VARCHAR, '" + query + "')";
  return where;
}

class NullBackend : public velmor::kit::Backend {
public:
  velmor::Result<velmor::kit::Size> size() override { return velmor::kit::Size{200, 60}; }
  velmor::Status write(std::string_view) override { return velmor::ok_status(); }
  velmor::Status flush() override { return velmor::ok_status(); }
};

// Frames of the grid drawn for `ms` milliseconds: the median and the longest frame time.
std::pair<double, double> draw_for(const Frame& frame, double ms) {
  velmor::kit::Terminal terminal(std::make_unique<NullBackend>());
  auto view = velmor::new_tab_view(frame);
  const std::vector<velmor::StepDescription> steps = {{velmor::StepKind::Table, "t"}};
  std::vector<double> times;
  auto start = Clock::now();
  std::size_t row = 0;
  while (ms_since(start) < ms) {
    view.selected_row = (row += 7919) % frame.height();
    auto t0 = Clock::now();
    auto drawn =
        terminal.draw([&](velmor::kit::Frame& f) { velmor::render_table_block(view, steps, f.area(), f, true); });
    if (!drawn.ok()) std::fprintf(stderr, "Error: %s\n", drawn.error().message().c_str());
    times.push_back(ms_since(t0));
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.back()};
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is known
  std::size_t rows = argc > 1 ? std::stoull(argv[1]) : 10000000;
  std::size_t fuzzy_rows = argc > 2 ? std::stoull(argv[2]) : 1000000;
  velmor::engine::SqlContext ctx;
  std::string select;
  for (const char* c : COLUMNS) select += std::string(select.empty() ? "" : ", ") + c;
  auto t0 = Clock::now();
  auto frame = ctx.query("SELECT " + select + " FROM range(" + std::to_string(rows) + ") t(i)");
  if (!frame.ok()) {
    std::fprintf(stderr, "Error: %s\n", frame.error().message().c_str());
    return 1;
  }
  std::printf("table: %zu rows x %zu columns built in %.0f ms\n", frame->height(), frame->width(), ms_since(t0));
  ctx.register_frame("t", *frame);

  std::printf("plain search (until the final result) against DuckDB materialising the contains filter:\n");
  for (const char* query : {"zzz", "4242424", "user_4242", "12345", "Zürich"}) {
    std::size_t hits = 0, reference_rows = 0;
    double ours = median_ms(5, [&] { hits = search_rows(*frame, query, SearchMode::Plain); });
    std::string sql = "SELECT * FROM t WHERE " + contains_filter(*frame, query);
    double duck = median_ms(5, [&] {
      auto r = ctx.query(sql);
      if (!r.ok()) std::fprintf(stderr, "Error: %s\n", r.error().message().c_str());
      reference_rows = r.ok() ? r->height() : 0;
    });
    std::printf("  %-10s %8zu rows (DuckDB %8zu)  ours %8.1f ms  DuckDB %8.1f ms  ratio %.2f\n", query, hits,
                reference_rows, ours, duck, ours / duck);
  }

  // What one publication costs: every n-th row gathered into a frame of its own, against DuckDB's filter choosing
  // the same rows.
  for (std::uint64_t every : {1000, 100, 30, 16, 8, 4, 1}) {
    std::vector<std::uint64_t> chosen;
    for (std::uint64_t r = every - 1; r < frame->height(); r += every) chosen.push_back(r);
    double ours = median_ms(3, [&] {
      if (auto r = frame->take_rows(chosen); !r.ok()) std::fprintf(stderr, "Error: %s\n", r.error().message().c_str());
    });
    double duck = median_ms(3, [&] {
      auto sql = "SELECT * FROM t WHERE id % " + std::to_string(every) + " = " + std::to_string(every - 1);
      if (auto r = ctx.query(sql); !r.ok()) std::fprintf(stderr, "Error: %s\n", r.error().message().c_str());
    });
    std::printf("gathering every %4llu. row (%8zu rows): ours %7.1f ms, DuckDB's filter %7.1f ms, ratio %.2f\n",
                static_cast<unsigned long long>(every), chosen.size(), ours, duck, ours / duck);
  }

  auto head = ctx.query("SELECT * FROM t WHERE id < " + std::to_string(fuzzy_rows));
  if (!head.ok()) return 1;
  std::printf("fuzzy search over %zu rows:\n", head->height());
  for (const char* query : {"zzq", "usr42", "Zrch", "lorem 97"}) {
    std::size_t hits = 0;
    double ours = median_ms(3, [&] { hits = search_rows(*head, query, SearchMode::Fuzzy); });
    std::printf("  %-10s %8zu rows  %8.1f ms\n", query, hits, ours);
  }

  // A new keystroke while a search runs: the old job is replaced and its threads end on their own.
  for (const char* query : {"lorem", "user_4242"}) {
    auto job = velmor::search::start_search(*frame, query, SearchMode::Fuzzy);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto old = job.probe();
    bool was_running = old.running();
    auto t = Clock::now();
    job = velmor::search::start_search(*frame, std::string(query) + "9", SearchMode::Fuzzy);
    while (old.running()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    double collector = ms_since(t);
    // The new job's two threads stay; the old job's producer ends once its pool tasks see the flag.
    while (velmor::search::live_search_threads() > 2) std::this_thread::sleep_for(std::chrono::microseconds(100));
    double all = ms_since(t);
    std::printf("new keystroke during fuzzy '%s'%s: old collector ended after %.1f ms, all its threads after %.1f ms\n",
                query, was_running ? "" : " (it had ended already)", collector, all);
    job.discard();
    velmor::search::wait_for_search_threads(std::chrono::seconds(10));
  }

  auto idle = draw_for(*frame, 1000);
  auto job = velmor::search::start_search(*frame, "lorem", SearchMode::Fuzzy);
  auto busy = draw_for(*frame, 1000);
  bool still_running = job.running();
  job.discard();
  velmor::search::wait_for_search_threads(std::chrono::seconds(10));
  std::printf("grid frames: idle median %.2f ms (longest %.2f), during a search median %.2f ms (longest %.2f)%s\n",
              idle.first, idle.second, busy.first, busy.second, still_running ? "" : " (the search ended early)");
  return 0;
}
