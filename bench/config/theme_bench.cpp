// Drawing asks the current theme once per style, per row and per column in every frame. These runs compare a
// question through the settings' read lock with the same question asked of the styler directly; the ratio of
// the two is the price of the lock.
#include <benchmark/benchmark.h>

#include "config/settings.hpp"

namespace velmor {
namespace {

void DirectStyler(benchmark::State& state) {
  Theme theme = build_theme(ThemeKind::Monokai);
  const Styler& styler = *theme.styler;
  std::uint64_t row = 0;
  for (auto _ : state) benchmark::DoNotOptimize(styler.rows(row++));
}
BENCHMARK(DirectStyler);

void CurrentThemeQuestion(benchmark::State& state) {
  install_settings(default_app_config());
  CurrentTheme theme = current_theme();
  std::uint64_t row = 0;
  for (auto _ : state) benchmark::DoNotOptimize(theme.rows(row++));
}
BENCHMARK(CurrentThemeQuestion);

// A full grid of 60 rows by 20 columns asks about three questions per cell.
void FrameOfQuestions(benchmark::State& state) {
  install_settings(default_app_config());
  CurrentTheme theme = current_theme();
  for (auto _ : state) {
    for (std::uint64_t row = 0; row < 60; ++row)
      for (std::uint64_t column = 0; column < 20; ++column) {
        benchmark::DoNotOptimize(theme.rows(row));
        benchmark::DoNotOptimize(theme.gutter(row));
        benchmark::DoNotOptimize(theme.table_headers(column));
      }
  }
}
BENCHMARK(FrameOfQuestions)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmor

BENCHMARK_MAIN();
