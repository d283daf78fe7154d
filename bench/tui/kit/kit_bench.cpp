// One full 240x67 frame of grid-like content: drawn into the back buffer, diffed against the previous frame and
// encoded as ANSI output. References: the same frames repainted whole (no diff), and the least any program
// spends to put the same text on screen (one string of the visible cell texts, no styles, no diffing).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../../support/counting_backend.hpp"
#include "tui/kit/block.hpp"
#include "tui/kit/table.hpp"
#include "tui/kit/terminal.hpp"
#include "tui/kit/text.hpp"

namespace velmor::kit {
namespace {

constexpr std::uint16_t WIDTH = 240, HEIGHT = 67;
constexpr std::size_t COLUMNS = 16, ROWS = 2000;

using bench::CountingBackend;

struct Data {
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> cells;  // already formatted, as the grid hands them over
};

const Data& data() {
  static const Data d = [] {
    Data out;
    static const char* words[] = {"alpha", "Zürich", "東京都", "naïve café", "emoji 😀 ok", "x", "delta-gamma", ""};
    for (std::size_t c = 0; c < COLUMNS; ++c) out.names.push_back("column_" + std::to_string(c));
    for (std::size_t r = 0; r < ROWS; ++r) {
      std::vector<std::string> row;
      for (std::size_t c = 0; c < COLUMNS; ++c) {
        if (c % 3 == 0)
          row.push_back(std::to_string((r * 7919 + c * 104729) % 1000003));
        else if (c % 3 == 1)
          row.push_back(std::to_string(double(r) / 7.0 + double(c)));
        else
          row.push_back(words[(r + c) % 8]);
      }
      out.cells.push_back(std::move(row));
    }
    return out;
  }();
  return d;
}

Style rgb_fg(std::uint32_t v) { return Style().set_fg(Color::hex(v)); }

void draw_grid(Frame& f, std::size_t offset, std::size_t selected = 5) {
  const Data& d = data();
  Block block = Block::bordered();
  block.border_set = BorderSet::rounded();
  block.style = rgb_fg(0xF8F8F2);
  block.add_title(Line(" Row 1 ").align(Alignment::Right), TitlePosition::Bottom);
  Table t;
  t.block = block;
  t.style = Style().set_fg(Color::hex(0xF8F8F2)).set_bg(Color::hex(0x272822));
  t.column_spacing = 2;
  t.row_highlight_style = Style().add(Modifier::REVERSED);
  std::vector<TableCell> header;
  for (std::size_t c = 0; c < COLUMNS; ++c) {
    header.emplace_back(Text(d.names[c]), rgb_fg(0xA6E22E + std::uint32_t(c) * 0x10).add(Modifier::BOLD));
    t.widths.push_back(Constraint::length(12));
  }
  t.header = Row(std::move(header), Style().add(Modifier::BOLD));
  std::size_t visible = HEIGHT - 3;
  for (std::size_t r = offset; r < offset + visible; ++r) {
    std::vector<TableCell> cells;
    for (std::size_t c = 0; c < COLUMNS; ++c) {
      Line l(d.cells[r % ROWS][c]);
      if (c % 3 != 2) l.align(Alignment::Right);
      cells.emplace_back(Text(std::move(l)));
    }
    t.rows.emplace_back(std::move(cells), Style().set_bg(Color::hex(r % 2 ? 0x3E3D32 : 0x272822)));
  }
  TableState state{selected, 0};  // indexes into the rows built for this window
  f.render_stateful_widget(t, f.area(), state);
}

// Draws one first frame, then one frame per iteration (`before` runs ahead of each), and reports the bytes a
// frame wrote on average.
template <typename Draw, typename Before>
std::size_t run_frames(benchmark::State& state, Draw draw, Before before) {
  auto backend = std::make_unique<CountingBackend>(WIDTH, HEIGHT);
  CountingBackend* counter = backend.get();
  Terminal term(std::move(backend));
  (void)term.draw(draw);
  counter->bytes = 0;
  for (auto _ : state) {
    before(term);
    Status s = term.draw(draw);
    benchmark::DoNotOptimize(s);
  }
  state.counters["bytes_per_frame"] = double(counter->bytes) / double(state.iterations());
  return counter->bytes;
}
void nothing(Terminal&) {}

// Scrolls one row per frame, so that nearly every cell changes.
void BM_DrawAndDiffFullFrame(benchmark::State& state) {
  std::size_t offset = 0;
  run_frames(
      state, [&](Frame& f) { draw_grid(f, offset++); }, nothing);
}
BENCHMARK(BM_DrawAndDiffFullFrame)->Unit(benchmark::kMicrosecond);

// The same frame again: drawing still runs, the output must be empty.
void BM_UnchangedFrame(benchmark::State& state) {
  if (run_frames(
          state, [](Frame& f) { draw_grid(f, 0); }, nothing) != 0)
    state.SkipWithError("an unchanged frame wrote bytes");
}
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMicrosecond);

// The everyday frame: the highlight moves one row, so two rows change.
void BM_SelectionMoveFrame(benchmark::State& state) {
  std::size_t selected = 5;
  run_frames(
      state, [&](Frame& f) { draw_grid(f, 0, selected); }, [&](Terminal&) { selected = selected == 5 ? 6 : 5; });
}
BENCHMARK(BM_SelectionMoveFrame)->Unit(benchmark::kMicrosecond);

// Reference: the same scrolling frames, each written whole (what a toolkit without a diff writes).
void BM_FullRepaintFrame(benchmark::State& state) {
  std::size_t offset = 0;
  run_frames(
      state, [&](Frame& f) { draw_grid(f, offset++); }, [](Terminal& t) { (void)t.clear(); });
}
BENCHMARK(BM_FullRepaintFrame)->Unit(benchmark::kMicrosecond);

// Reference: the visible cell texts padded into one string, as a plain text dump would write them.
void BM_ReferencePlainText(benchmark::State& state) {
  const Data& d = data();
  std::size_t offset = 0;
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (std::size_t r = offset; r < offset + HEIGHT - 3; ++r) {
      for (std::size_t c = 0; c < COLUMNS; ++c) {
        const std::string& s = d.cells[r % ROWS][c];
        out += s;
        out.append(s.size() < 14 ? 14 - s.size() : 0, ' ');
      }
      out += '\n';
    }
    ++offset;
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ReferencePlainText)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmor::kit

BENCHMARK_MAIN();
