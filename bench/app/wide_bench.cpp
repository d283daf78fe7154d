// wide_bench [ROWS] [RUNS]
// A table of 2,000 columns and ROWS rows (default 500) and one of 20 columns and 100 times as many rows: the same
// cells, a third each integers, decimals and words, written to a temporary folder as CSV, fixed-width text and
// logfmt. For each, in child processes of their own (RUNS each, default 3, alternating): ours, the load as start-up
// does it (reader, type inference, registration), the tab opened and its first frame drawn, and a filter from its
// clause to the drawn grid; and for the CSV the engine alone in a DuckDB database of its own, read_csv into a table
// (its own type detection) and the same filter stored as a table. Prints each step's median for both shapes and the
// ratios of the wide table to the narrow one, ours and the engine's.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "../support/child_run.hpp"
#include "../support/counting_backend.hpp"
#include "../support/median.hpp"
#include "../support/plain_duckdb.hpp"
#include "actions/action_queue.hpp"
#include "app/app.hpp"
#include "app/app_actions.hpp"
#include "app/draw_frame.hpp"
#include "app/load_tables.hpp"
#include "app/startup_tabs.hpp"
#include "misc/sql/catalogue.hpp"
#include "tui/popups/clause_input/clause.hpp"

namespace {

using namespace velmor;
using readers::InputFormat;

constexpr const char* FILTER = "k0 % 2 = 0";

struct Report {
  double load = 0, open = 0, filter = 0;  // milliseconds
};

// The cell of row r, column c.
std::string cell(std::size_t r, std::size_t c) {
  if (c % 3 == 0) return std::to_string(r * 7 + c);
  if (c % 3 == 1) return std::to_string((r + c) / 4) + "." + std::to_string((r + c) % 4 * 25);
  return "t" + std::to_string((r * 31 + c) % 997);
}

void write_csv(std::ostream& out, std::size_t columns, std::size_t rows) {
  for (std::size_t c = 0; c < columns; ++c) out << (c ? "," : "") << "k" << c;
  out << "\n";
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) out << (c ? "," : "") << cell(r, c);
    out << "\n";
  }
}

void write_fixed_width(std::ostream& out, std::size_t columns, std::size_t rows) {
  auto padded = [](std::string text) { return text.append(10 - text.size(), ' '); };
  for (std::size_t c = 0; c < columns; ++c) out << padded("k" + std::to_string(c));
  out << "\n";
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) out << padded(cell(r, c));
    out << "\n";
  }
}

void write_logfmt(std::ostream& out, std::size_t columns, std::size_t rows) {
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) out << (c ? " k" : "k") << c << "=" << cell(r, c);
    out << "\n";
  }
}

struct Format {
  const char* name;
  std::optional<InputFormat> format;
  void (*write)(std::ostream&, std::size_t, std::size_t);
};

class NoHandover : public TerminalHandover {
public:
  Status leave() override { return ok_status(); }
  Status enter() override { return ok_status(); }
};

int fail(const std::string& what) {
  std::fprintf(stderr, "wide_bench: %s\n", what.c_str());
  return 1;
}

int ours(const std::string& path, std::optional<InputFormat> format, Report& out) {
  Args args;
  args.sources = {path};
  args.format = format;
  out.load = bench::timed_ms([&] {
    if (auto loaded = load_startup_tables(args); !loaded.ok()) std::exit(fail(loaded.error().message()));
  });
  App app;
  kit::Terminal terminal(std::make_unique<bench::CountingBackend>(240, 67));
  NoHandover handover;
  out.open = bench::timed_ms([&] {
    auto tabs = open_initial_tabs(registered_table_names());
    if (!tabs.ok()) std::exit(fail(tabs.error().message()));
    app.tabs = std::move(*tabs);
    if (!draw_frame(app, terminal).ok()) std::exit(fail("the first frame failed"));
  });
  out.filter = bench::timed_ms([&] {
    std::string statement = clause_statement(ClauseKind::Filter, FILTER);
    if (!check_clause_statement(ClauseKind::Filter, statement).ok()) std::exit(fail("the filter is refused"));
    auto result = sql::lock_catalogue()->run_query(statement, current_view(app.tabs[0]).frame);
    if (!result.ok()) std::exit(fail(result.error().message()));
    post_action(AppAction::push_view(std::move(*result), StepDescription{StepKind::Filter, FILTER}));
    apply_actions(app, handover);
    if (!draw_frame(app, terminal).ok()) std::exit(fail("the filtered frame failed"));
  });
  return 0;
}

int engine_alone(const std::string& path, Report& out) {
  bench::PlainDuckDB plain;
  out.load = bench::timed_ms([&] { plain.run("CREATE TABLE t AS SELECT * FROM read_csv('" + path + "')"); });
  out.filter = bench::timed_ms([&] { plain.run(std::string("CREATE TABLE f AS SELECT * FROM t WHERE ") + FILTER); });
  return 0;
}

struct Medians {
  double load, open, filter;
};

Medians medians_of(const std::vector<Report>& reports) {
  std::vector<double> load, open, filter;
  for (const auto& r : reports) load.push_back(r.load), open.push_back(r.open), filter.push_back(r.filter);
  return {bench::median_of(load), bench::median_of(open), bench::median_of(filter)};
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t rows = argc > 1 ? std::stoull(argv[1]) : 500;
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  auto dir = std::filesystem::temp_directory_path() / ("wide_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const Format formats[] = {{"CSV", std::nullopt, write_csv},
                            {"fixed-width", InputFormat::Fwf, write_fixed_width},
                            {"logfmt", InputFormat::Logfmt, write_logfmt}};
  std::printf("%zu cells each: 2000 x %zu and 20 x %zu\n", 2000 * rows, rows, rows * 100);
  std::printf("%-20s %12s %12s %8s   %12s %12s %8s\n", "step", "ours wide", "ours narrow", "ratio", "alone wide",
              "alone narrow", "ratio");
  for (const auto& format : formats) {
    struct Shape {
      std::size_t columns, rows;
      std::string path;
      std::vector<Report> ours, engine;
    };
    Shape shapes[] = {{2000, rows, (dir / "wide").string(), {}, {}},
                      {20, rows * 100, (dir / "narrow").string(), {}, {}}};
    for (auto& shape : shapes) {
      std::ofstream out(shape.path);
      format.write(out, shape.columns, shape.rows);
    }
    for (int run = 0; run < runs; ++run) {
      for (auto& shape : shapes) {
        Report o, e;
        long peak = 0;
        if (!bench::run_child<Report>([&](Report& r) { return ours(shape.path, format.format, r); }, o, peak))
          return fail("our run failed");
        shape.ours.push_back(o);
        if (format.format) continue;
        if (!bench::run_child<Report>([&](Report& r) { return engine_alone(shape.path, r); }, e, peak))
          return fail("the engine's run failed");
        shape.engine.push_back(e);
      }
    }
    Medians wide = medians_of(shapes[0].ours), narrow = medians_of(shapes[1].ours);
    std::string load = std::string(format.name) + " load";
    std::printf("%-20s %9.1f ms %9.1f ms %8.2f", load.c_str(), wide.load, narrow.load, wide.load / narrow.load);
    if (!format.format) {
      Medians wide_alone = medians_of(shapes[0].engine), narrow_alone = medians_of(shapes[1].engine);
      std::printf("   %9.1f ms %9.1f ms %8.2f", wide_alone.load, narrow_alone.load,
                  wide_alone.load / narrow_alone.load);
      std::printf("\n%-20s %9.1f ms %9.1f ms %8.2f", "open", wide.open, narrow.open, wide.open / narrow.open);
      std::printf("\n%-20s %9.1f ms %9.1f ms %8.2f   %9.1f ms %9.1f ms %8.2f", "filter", wide.filter, narrow.filter,
                  wide.filter / narrow.filter, wide_alone.filter, narrow_alone.filter,
                  wide_alone.filter / narrow_alone.filter);
    }
    std::printf("\n");
  }
  std::filesystem::remove_all(dir);
  return 0;
}
