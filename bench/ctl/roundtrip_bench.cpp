// Round trips of `zv ctl tabs`, each a whole client process, against an instance that serves requests the way
// a viewer's run loop does (woken when a request arrives, else once per 100 ms tick), measured from the start of
// the client to its exit, one client at a time and with several at once. The reference is the same binary
// started for `zv --version`, which neither joins the channel nor waits for anyone. Prints the median and the
// 95th percentile of each and their ratio.
//
//   ctl_roundtrip_bench [--runs N] [--clients C] [--zv PATH] [--pid PID] [--tick MS]
// With --pid the requests go to that running instance (a viewer) instead of the built-in one; --tick sets how
// often the built-in one looks without being woken (100 ms, as the viewer's tick); --clients how many clients
// run at once in the second measurement (10), which makes N round trips in all.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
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
  std::mutex mutex;
  std::condition_variable arrived;
  bool pending = false;
  ctl_endpoint(viewer_channel_config());
  on_ctl_message_arrival([&] {
    std::lock_guard lock(mutex);
    pending = true;
    arrived.notify_one();
  });
  while (!stop_serving && getppid() == parent) {
    while (auto item = poll_ctl_message()) {
      if (!item->message || !is_addressed_to(*item->message, own)) continue;
      std::optional<CtlMessage> reply;
      if (std::holds_alternative<PsRequest>(*item->message)) reply = PsReply{own};
      if (std::holds_alternative<TabsRequest>(*item->message)) reply = tabs;
      send_ctl_reply(item->header, std::move(reply));
    }
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, tick, [&] { return pending; });
    pending = false;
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

// `runs` runs in all, by `clients` clients at once, each running its share one after the other.
Figures measure(const std::vector<std::string>& args, int runs, int clients = 1) {
  std::vector<double> times;
  std::mutex mutex;
  Figures f;
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    int share = runs / clients + (c < runs % clients ? 1 : 0);
    threads.emplace_back([&, share] {
      for (int i = 0; i < share; ++i) {
        double ms = timed_run(args);
        std::lock_guard lock(mutex);
        if (ms < 0)
          ++f.failed;
        else
          times.push_back(ms);
      }
    });
  }
  for (auto& t : threads) t.join();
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
  int clients = 10;
  std::string zv = VELMOR_ZV_PATH;
  long target = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--runs")
      runs = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--clients")
      clients = std::max(1, std::atoi(argv[i + 1]));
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
  Figures reference_at_once = measure({zv, "--version"}, runs, clients);
  Figures at_once = measure(tabs, runs, clients);
  if (server > 0) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
  }
  std::printf("runs: %d, instance looks at least every %lld ms\n", runs, static_cast<long long>(tick.count()));
  std::printf("zv --version:         median %7.1f ms  p95 %7.1f ms\n", reference.median, reference.p95);
  std::printf("zv ctl tabs:          median %7.1f ms  p95 %7.1f ms  failed %d\n", round_trip.median, round_trip.p95,
              round_trip.failed);
  std::printf("zv --version, %2d at once: median %7.1f ms  p95 %7.1f ms\n", clients, reference_at_once.median,
              reference_at_once.p95);
  std::printf("zv ctl tabs, %2d at once:  median %7.1f ms  p95 %7.1f ms  failed %d\n", clients, at_once.median,
              at_once.p95, at_once.failed);
  std::printf("ratio to the reference: median %.2f  p95 %.2f; %d at once: median %.2f  p95 %.2f\n",
              round_trip.median / reference.median, round_trip.p95 / reference.p95, clients,
              at_once.median / reference_at_once.median, at_once.p95 / reference_at_once.p95);
  return round_trip.failed == 0 && at_once.failed == 0 ? 0 : 1;
}
