// sqlite_load_bench RUNS PLAIN.db ENCRYPTED.db KEY [ENCRYPTED.db KEY]...
// The same table is read by our SQLite reader from a plain file and from each encrypted file (SQLCipher 4, or 3
// through the second try with its settings), every read in its own child process so that time and peak memory
// are its own. The reads alternate RUNS times; the fastest of each counts, as a ratio to the plain read.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "../support/child_run.hpp"
#include "readers/reader.hpp"

namespace {

struct Report {
  double seconds = 0;
  std::size_t rows = 0, columns = 0;
};

struct Source {
  std::string path;
  std::optional<std::string> key;
  Report best;
  long peak = 0;
};

int read_once(const Source& source, Report& out) {
  auto t0 = std::chrono::steady_clock::now();
  auto read = velmor::readers::SqliteToDataFrames{source.key}.read(velmor::readers::input::File{source.path});
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!read.ok()) {
    std::fprintf(stderr, "Error: %s: %s\n", source.path.c_str(), read.error().message().c_str());
    return 1;
  }
  if (read->empty()) return 1;
  out.rows = read->front().second.height();
  out.columns = read->front().second.width();
  return 0;
}

bool measure(Source& source, int run) {
  Report r;
  long peak = 0;
  if (!velmor::bench::run_child<Report>([&](Report& out) { return read_once(source, out); }, r, peak)) return false;
  if (run == 0 || r.seconds < source.best.seconds) source.best = r;
  source.peak = std::max(source.peak, peak);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: sqlite_load_bench RUNS PLAIN.db ENCRYPTED.db KEY [ENCRYPTED.db KEY]...\n");
    return 2;
  }
  int runs = std::max(1, std::atoi(argv[1]));
  std::vector<Source> sources{{argv[2], std::nullopt}};
  for (int i = 3; i + 1 < argc; i += 2) sources.push_back({argv[i], std::string(argv[i + 1])});
  for (int run = 0; run < runs; ++run)
    for (auto& source : sources)
      if (!measure(source, run)) return 1;
  const double mib = 1024.0 * 1024.0;
  const Report& plain = sources.front().best;
  for (const auto& source : sources) {
    std::printf("%s: %zu rows x %zu columns, %.3f s, peak RSS %.0f MiB, ratio to the plain file %.2f\n",
                source.path.c_str(), source.best.rows, source.best.columns, source.best.seconds, source.peak / mib,
                source.best.seconds / plain.seconds);
  }
  return 0;
}
