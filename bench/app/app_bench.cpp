// app_bench [ROWS]
// One turn of the run loop as the loop runs it (the event handled, the queued actions applied, the frame drawn and
// diffed) on a 240x67 terminal that counts what is written:
//  - idle: a tick with nothing changed, on the start screen and on a grid of ROWS rows (default 1,000,000) and
//    12 columns; it must write nothing at all;
//  - move: the selection moves one row down on the grid;
//  - reference: the same screen repainted whole (the terminal forgets what it showed before the frame).
// Prints medians of several runs, the bytes written and the ratios to the reference.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../support/counting_backend.hpp"
#include "app/app_actions.hpp"
#include "app/draw_frame.hpp"
#include "app/run_loop.hpp"
#include "engine/sql_context.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace velmor;
using bench::CountingBackend;

constexpr std::uint16_t WIDTH = 240, HEIGHT = 67;

class NoHandover : public TerminalHandover {
public:
  Status leave() override { return ok_status(); }
  Status enter() override { return ok_status(); }
};

struct Measure {
  double ms = 0;
  std::size_t bytes = 0;  // per turn
};

// Median time of `runs` turns, each one event then the actions then the frame.
template <typename Prepare>
Measure turns(App& app, kit::Terminal& terminal, CountingBackend& out, int runs, const AppEvent& event,
              Prepare&& prepare) {
  NoHandover handover;
  std::vector<double> times;
  std::size_t bytes = 0;
  for (int i = 0; i < runs; ++i) {
    prepare();
    out.bytes = 0;
    auto t0 = Clock::now();
    handle_event(app, event);
    apply_actions(app, handover);
    (void)draw_frame(app, terminal);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    bytes = out.bytes;
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], bytes};
}

void report(const char* what, const Measure& m, const Measure& reference) {
  std::printf("%-34s %9.3f ms  %8zu bytes  %6.3fx of a full repaint\n", what, m.ms, m.bytes, m.ms / reference.ms);
}

void bench_screen(const char* name, App& app, bool grid) {
  auto backend = std::make_unique<CountingBackend>(WIDTH, HEIGHT);
  CountingBackend& out = *backend;
  kit::Terminal terminal(std::move(backend));
  (void)draw_frame(app, terminal);  // the first frame
  const int runs = 41;
  AppEvent tick = TickEvent{};
  Measure repaint = turns(app, terminal, out, runs, tick, [&] { (void)terminal.clear(); });
  Measure idle = turns(app, terminal, out, runs, tick, [] {});
  std::printf("%s\n", name);
  report("  full repaint (reference)", repaint, repaint);
  report("  idle tick", idle, repaint);
  if (grid) {
    AppEvent down = kit::KeyEvent{kit::KeyCode(kit::KeyCode::Kind::Down), {}};
    Measure move = turns(app, terminal, out, runs, down, [] {});
    report("  selection one row down", move, repaint);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t rows = argc > 1 ? std::stoull(argv[1]) : 1'000'000;
  App start;
  bench_screen("start screen", start, false);

  engine::SqlContext context;
  std::string sql = "SELECT range AS id";
  for (int c = 1; c < 12; ++c) {
    if (c % 3 == 0)
      sql += ", 'text ' || (range * " + std::to_string(c) + ") % 9973 AS s" + std::to_string(c);
    else if (c % 3 == 1)
      sql += ", range * " + std::to_string(c) + " AS i" + std::to_string(c);
    else
      sql += ", range / " + std::to_string(c + 1) + ".0 AS f" + std::to_string(c);
  }
  sql += " FROM range(" + std::to_string(rows) + ")";
  auto frame = context.query(sql);
  if (!frame.ok()) {
    std::fprintf(stderr, "%s\n", frame.error().message().c_str());
    return 1;
  }
  App grid;
  grid.tabs.push_back(new_tab(*frame, StepDescription{StepKind::Table, "bench"}));
  bench_screen(("grid of " + std::to_string(rows) + " rows, 12 columns").c_str(), grid, true);
  return 0;
}
