// Casting one column of a 2,000,000-row frame of 8 columns, against the engine converting that column alone in one
// statement (what any cast has to pay at least). The caster also counts the nulls before and after and builds the
// new frame. Prints medians of 7 runs and the ratios.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../../support/median.hpp"
#include "engine/sql_context.hpp"
#include "tui/popups/column_caster/column_cast.hpp"

namespace velmor {
namespace {

constexpr int RUNS = 7;

// -1 when a run failed.
double median_ms(const std::function<bool()>& run) {
  bool failed = false;
  double median = bench::median_ms(RUNS, [&] { failed = !run() || failed; });
  return failed ? -1 : median;
}

void report(const char* what, double cast, double reference) {
  std::printf("%s: caster %.1f ms, engine alone %.1f ms, ratio %.2f\n", what, cast, reference, cast / reference);
}

}  // namespace
}  // namespace velmor

int main() {
  using namespace velmor;
  engine::SqlContext context;
  auto frame = context.query(
      "SELECT range AS n, range::VARCHAR AS digits, range % 7 AS a, range % 11 AS b, range * 2 AS c, "
      "'x' || (range % 100) AS d, range / 3.0 AS e, range % 2 = 0 AS f FROM range(2000000)");
  if (!frame.ok()) {
    std::printf("could not build the frame: %s\n", frame.error().message().c_str());
    return 1;
  }
  context.register_frame("t", *frame);
  auto reference = [&](const char* sql) { return [&context, sql] { return context.query(sql).ok(); }; };
  auto cast = [&](const char* column, CastTarget target) {
    return [&frame, column, target] { return cast_column(*frame, column, target).ok(); };
  };
  report("Int64 to Float", median_ms(cast("n", CastTarget::Float)),
         median_ms(reference("SELECT TRY_CAST(n AS DOUBLE) AS n FROM t")));
  report("digit texts to Int", median_ms(cast("digits", CastTarget::Int)),
         median_ms(reference("SELECT TRY_CAST(digits AS BIGINT) AS digits FROM t")));
  return 0;
}
