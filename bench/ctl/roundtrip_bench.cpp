// Round trips of `zv ctl tabs`, each a whole client process, against an instance that serves requests the way
// a viewer's run loop does (draining the endpoint once per 100 ms tick), measured from the start of the client
// to its exit. The reference is the same binary started for `zv --version`, which neither joins the channel
// nor waits for anyone. Prints the median and the 95th percentile of both and their ratio.
//
//   ctl_roundtrip_bench [--runs N] [--zv PATH] [--pid PID] [--tick MS]
// With --pid the requests go to that running instance (a viewer) instead of the built-in one; --tick sets how
// often the built-in one drains its endpoint (100 ms, as the viewer's tick).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ctl/endpoint.hpp"

extern char** environ;

namespace velmor::ctl {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The viewer's run loop turns at least once per tick of its event thread.
std::chrono::milliseconds tick = 100ms;

volatile std::sig_atomic_t stop_serving = 0;

// Serves like a viewer with two tabs until told to stop; a normal exit gives back its places in shared memory.
[[noreturn]] void serve(pid_t parent) {
  std::signal(SIGTERM, [](int) { stop_serving = 1; });
  const Pid own = static_cast<Pid>(getpid());
  ViewInfo view{{{"id", engine::TypeId::Int64}, {"name", engine::TypeId::String}}, 0, 40, {"Table", "people"}};
  TabsReply tabs{own, {TabInfo{{view}}, TabInfo{{view, view}}}, 1};
  while (!stop_serving && getppid() == parent) {
    while (auto message = poll_ctl_message()) {
      if (!is_addressed_to(*message, own)) continue;
      if (std::holds_alternative<PsRequest>(*message)) send_ctl_message(PsReply{own});
      if (std::holds_alternative<TabsRequest>(*message)) send_ctl_message(tabs);
    }
    std::this_thread::sleep_for(tick);
  }
  std::exit(0);
}

// Runs the command with its output thrown away; the wall time, or a negative number when it failed.
double timed_run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  auto start = Clock::now();
  pid_t child = -1;
  int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

struct Figures {
  double median = 0;
  double p95 = 0;
  int failed = 0;
};

Figures measure(const std::vector<std::string>& args, int runs) {
  std::vector<double> times;
  Figures f;
  for (int i = 0; i < runs; ++i) {
    double ms = timed_run(args);
    if (ms < 0)
      ++f.failed;
    else
      times.push_back(ms);
  }
  if (!times.empty()) {
    f.median = percentile(times, 0.5);
    f.p95 = percentile(times, 0.95);
  }
  return f;
}

}  // namespace
}  // namespace velmor::ctl

int main(int argc, char** argv) {
  using namespace velmor::ctl;
  int runs = 100;
  std::string zv = VELMOR_ZV_PATH;
  long target = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--runs")
      runs = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--zv")
      zv = argv[i + 1];
    else if (flag == "--pid")
      target = std::atol(argv[i + 1]);
    else if (flag == "--tick")
      tick = std::chrono::milliseconds(std::max(1, std::atoi(argv[i + 1])));
  }
  pid_t server = -1;
  if (target == 0) {
    pid_t parent = getpid();
    server = fork();
    if (server == 0) serve(parent);
    target = server;
  }
  std::vector<std::string> tabs = {zv, "ctl", "tabs", "--pid", std::to_string(target)};
  // The instance hears nothing published before it has joined.
  bool answered = false;
  for (int i = 0; i < 20 && !answered; ++i) answered = timed_run(tabs) >= 0;
  if (!answered) {
    std::fprintf(stderr, "instance %ld never answered\n", target);
    if (server > 0) kill(server, SIGTERM);
    return 1;
  }
  Figures reference = measure({zv, "--version"}, runs);
  Figures round_trip = measure(tabs, runs);
  if (server > 0) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
  }
  std::printf("runs: %d, instance drains every %lld ms\n", runs, static_cast<long long>(tick.count()));
  std::printf("zv --version:  median %7.1f ms  p95 %7.1f ms\n", reference.median, reference.p95);
  std::printf("zv ctl tabs:   median %7.1f ms  p95 %7.1f ms  failed %d\n", round_trip.median, round_trip.p95,
              round_trip.failed);
  std::printf("ratio to the reference: median %.2f  p95 %.2f\n", round_trip.median / reference.median,
              round_trip.p95 / reference.p95);
  return round_trip.failed == 0 ? 0 : 1;
}
