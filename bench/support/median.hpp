#pragma once
// Median wall times, in milliseconds, of a piece of work and of its reference, run in turns so that a change in
// the machine's load falls on both alike; `after` runs after each timed run, untimed (to drop what the run left
// behind).

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace velmor::bench {

struct Medians {
  double work_ms = 0;
  double reference_ms = 0;
  double ratio() const { return work_ms / reference_ms; }
};

template <typename F>
double timed_ms(F&& work) {
  auto t0 = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

inline double median_of(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times.empty() ? 0 : times[times.size() / 2];
}

// The median of `runs` timed runs of `work`.
template <typename F>
double median_ms(int runs, F&& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(timed_ms(work));
  return median_of(std::move(times));
}

// CPU time of the whole process (every thread, user and system), in milliseconds: steadier than wall time on a
// machine that others share, since waiting for a core does not count.
inline double process_cpu_ms() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

template <typename Work, typename Reference, typename After>
Medians interleaved_medians(int runs, Work&& work, Reference&& reference, After&& after) {
  std::vector<double> work_times, reference_times;
  for (int i = 0; i < runs; ++i) {
    work_times.push_back(timed_ms(work));
    after();
    reference_times.push_back(timed_ms(reference));
    after();
  }
  return {median_of(std::move(work_times)), median_of(std::move(reference_times))};
}

}  // namespace velmor::bench
