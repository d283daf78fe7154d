// view_steps_bench [ROWS] [RUNS]
// An order by a float and a filter that keeps two rows of three, on a tab over ROWS rows (default 16,000,000) of
// seven columns, each the whole road of a clause: its fixed statement over `_`, checked, run against the catalogue,
// the result pushed as the tab's new view (its column widths measured over every row) and the next frame drawn on a
// 240x67 terminal that counts bytes. Against the same SQL alone: the statement over the same rows in a DuckDB
// database of the benchmark's own, its result stored as a table as ours is (CREATE TABLE AS). The two alternate RUNS
// times (default 5); medians of wall time and of the process's CPU time, and their ratios.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../support/counting_backend.hpp"
#include "../support/median.hpp"
#include "../support/plain_duckdb.hpp"
#include "actions/action_queue.hpp"
#include "app/app.hpp"
#include "app/app_actions.hpp"
#include "app/draw_frame.hpp"
#include "app/startup_tabs.hpp"
#include "engine/sql_context.hpp"
#include "misc/sql/catalogue.hpp"
#include "tui/popups/clause_input/clause.hpp"

namespace {

using namespace velmor;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "view_steps_bench: %s\n", what.c_str());
  std::exit(1);
}

std::string rows_sql(std::size_t rows) {
  return "SELECT range AS id, 'name ' || (range % 100000) AS name, (hash(range) % 10000000) / 7.0 AS score, "
         "DATE '2020-01-01' + (range % 3000)::INTEGER AS day, range % 7 = 0 AS flag, "
         "CASE WHEN range % 5 = 0 THEN NULL ELSE range % 1000 END AS maybe, md5(range::VARCHAR) AS hash FROM range(" +
         std::to_string(rows) + ")";
}

class NoHandover : public TerminalHandover {
public:
  Status leave() override { return ok_status(); }
  Status enter() override { return ok_status(); }
};

struct Viewer {
  App app;
  kit::Terminal terminal{std::make_unique<bench::CountingBackend>(240, 67)};
  NoHandover handover;

  void draw() {
    if (auto drawn = draw_frame(app, terminal); !drawn.ok()) fail(drawn.error().message());
  }
  void apply() { apply_actions(app, handover); }
};

// The road of a clause typed into its input, up to the frame that shows its view.
void clause_step(Viewer& viewer, ClauseKind kind, const std::string& text) {
  std::string statement = clause_statement(kind, text);
  if (Status checked = check_clause_statement(kind, statement); !checked.ok()) fail(checked.error().message());
  auto result = sql::lock_catalogue()->run_query(statement, current_view(viewer.app.tabs[0]).frame);
  if (!result.ok()) fail(result.error().message());
  post_action(AppAction::push_view(std::move(*result), StepDescription{clause_template(kind).step, text}));
  viewer.apply();
  viewer.draw();
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t rows = argc > 1 ? std::stoull(argv[1]) : 16'000'000;
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

  bench::PlainDuckDB plain;
  plain.run("CREATE TABLE t AS " + rows_sql(rows));
  {
    engine::SqlContext context;
    auto frame = context.query(rows_sql(rows));
    if (!frame.ok()) fail(frame.error().message());
    sql::lock_catalogue()->register_frame("t", std::move(*frame), readers::origin::File{"t"});
  }
  Viewer viewer;
  auto tabs = open_initial_tabs({"t"});
  if (!tabs.ok()) fail(tabs.error().message());
  viewer.app.tabs = std::move(*tabs);
  viewer.draw();

  struct Step {
    const char* what;
    ClauseKind kind;
    std::string text;
  };
  const Step steps[] = {{"order by a float", ClauseKind::Order, "score"},
                        {"filter keeping 2 rows of 3", ClauseKind::Filter, "id % 3 <> 0"}};
  for (const auto& step : steps) {
    std::string statement = clause_statement(step.kind, step.text);
    std::string alone = "CREATE TABLE r AS " + statement.replace(statement.find("FROM _"), 6, "FROM t");
    std::vector<double> ours_wall, ours_cpu, alone_wall, alone_cpu;
    auto timed = [](auto&& work, std::vector<double>& wall, std::vector<double>& cpu) {
      double cpu_before = bench::process_cpu_ms();
      wall.push_back(bench::timed_ms(work));
      cpu.push_back(bench::process_cpu_ms() - cpu_before);
    };
    for (int run = 0; run < runs; ++run) {
      timed([&] { clause_step(viewer, step.kind, step.text); }, ours_wall, ours_cpu);
      post_action(AppAction::plain(ActionId::PopView));
      viewer.apply();
      engine::release_dropped_tables();
      timed([&] { plain.run(alone); }, alone_wall, alone_cpu);
      plain.run("DROP TABLE r");
    }
    double w = bench::median_of(ours_wall), a = bench::median_of(alone_wall);
    double wc = bench::median_of(ours_cpu), ac = bench::median_of(alone_cpu);
    std::printf(
        "%-28s ours %8.1f ms (clause to drawn grid), the SQL alone %8.1f ms: ratio %.3f; CPU %.0f / %.0f ms: "
        "ratio %.3f\n",
        step.what, w, a, w / a, wc, ac, wc / ac);
  }
  return 0;
}
