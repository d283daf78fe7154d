// Round trips between two processes: through the endpoints (each channel thread sleeps until a sample or a
// message wakes it), through the bare transport polled without pause, and through a pipe as the reference for
// the bare transport.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "misc/ipc/channel.hpp"
#include "misc/ipc/endpoint.hpp"

namespace velmor::misc::ipc {
namespace {

using Clock = std::chrono::steady_clock;

// The prefix carries the caller's pid, so process 4242 gets "vb4242_". Both benchmarks call this
// before fork and hand the result to the child; a call made after the fork would give each side a
// different prefix.
ChannelConfig bench_channel() {
  ChannelConfig config;
  config.prefix = "vb" + std::to_string(getpid()) + "_";
  config.service = "velmor/broadcast/bench";
  return config;
}

Codec<std::string> text_codec() {
  return {[](const std::string& m) -> Result<std::vector<std::uint8_t>> {
            return std::vector<std::uint8_t>(m.begin(), m.end());
          },
          [](std::span<const std::uint8_t> b) -> Result<std::string> { return std::string(b.begin(), b.end()); }};
}

// Takes the samples by value, so sorting leaves the caller's order alone.
void report(benchmark::State& state, std::vector<double> seconds, double unit, const char* suffix) {
  if (seconds.empty()) return;
  std::sort(seconds.begin(), seconds.end());
  // With an even count this is the upper of the two middle samples: 40 samples give index 20.
  state.counters[std::string("median_") + suffix] = seconds[seconds.size() / 2] * unit;
  // Integer arithmetic picks the index: 40 * 95 / 100 = 38, the 39th smallest of 40.
  state.counters[std::string("p95_") + suffix] =
      seconds[std::min(seconds.size() - 1, seconds.size() * 95 / 100)] * unit;
}

// Blocks until the child exits, so callers must first give it a reason to stop: a "quit" or a
// closed pipe.
int wait_for(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

// The child answers every request with the same text until it hears "quit".
pid_t start_endpoint_echo(ChannelConfig config) {
  config.role = ChannelRole::server;
  pid_t pid = fork();
  if (pid == 0) {
    {
      // Built after the fork because threads do not survive into a forked child. The inner scope
      // matters too: _exit runs no destructors, so the endpoint has to be destroyed before it.
      Endpoint<std::string> endpoint(text_codec(), config);
      // Bounds the life of an echo that never hears "quit"; it is checked only between receives.
      auto deadline = Clock::now() + std::chrono::minutes(5);
      while (Clock::now() < deadline) {
        auto item = endpoint.recv();
        if (!item || !item->message) continue;
        if (*item->message == "quit") break;
        endpoint.reply(item->header, *item->message);
      }
    }
    // Skips the exit handlers and stdio buffers inherited from the parent, which could otherwise
    // print its output twice.
    _exit(0);
  }
  return pid;
}

void BM_EndpointRoundTrip(benchmark::State& state) {
  auto config = bench_channel();
  pid_t child = start_endpoint_echo(config);
  Endpoint<std::string> endpoint(text_codec(), config);
  const auto echo = static_cast<std::uint32_t>(child);
  // Until the echo has joined nothing comes back: knock until it answers.
  for (int i = 0; i < 100 && !endpoint.recv(std::chrono::milliseconds(300)); ++i) endpoint.request(echo, "knock");
  // Several knocks may have been sent before the first answer, and each can be answered. Reading
  // until 300 ms pass in silence keeps those late answers out of the timed loop.
  while (endpoint.recv(std::chrono::milliseconds(300))) {
  }
  std::vector<double> seconds;
  std::uint64_t n = 0;
  for (auto _ : state) {
    std::string text = "ping " + std::to_string(n++);
    auto start = Clock::now();
    std::uint64_t number = endpoint.request(echo, text);
    std::optional<Incoming<std::string>> reply;
    // Drops whatever does not match both the request number and the text, and stops with an empty
    // reply when recv returns nothing. Time spent on dropped items counts towards the sample.
    while ((reply = endpoint.recv()) && (reply->header.request != number || reply->message != text)) {
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (!reply) state.SkipWithError("no reply");
    state.SetIterationTime(elapsed);
    seconds.push_back(elapsed);
  }
  endpoint.request(echo, "quit");
  wait_for(child);
  report(state, seconds, 1e3, "ms");
}
BENCHMARK(BM_EndpointRoundTrip)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

// Spins without sleeping while no sample is there; only a receive error gives nullopt. Samples
// from this process are passed over, so a caller that has just published cannot take its own text
// for the answer.
std::optional<std::string> hear(ChannelPort& port) {
  for (;;) {
    auto sample = port.receive();
    if (!sample.ok()) return std::nullopt;
    if (*sample && (*sample)->header.sender_pid != port.own_pid())
      return std::string((*sample)->payload().begin(), (*sample)->payload().end());
  }
}

bool say(ChannelPort& port, const std::string& text) {
  return port.publish({}, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}).ok();
}

void BM_TransportRoundTrip(benchmark::State& state) {
  auto config = bench_channel();
  std::size_t size = static_cast<std::size_t>(state.range(0));
  // Opened before the fork so both sides share it. The child sends 'y' or 'n' once its join is
  // settled, and the parent's blocking read holds back the first text until then.
  int ready[2];
  if (pipe(ready) != 0) return state.SkipWithError("pipe");
  pid_t child = fork();
  if (child == 0) {
    auto port = ChannelPort::join(config);
    char c = port ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    while (port) {
      auto heard = hear(*port);
      // "quit" is tested before say, so it ends the loop without being echoed.
      if (!heard || *heard == "quit" || !say(*port, *heard)) break;
    }
    _exit(0);
  }
  auto port = ChannelPort::join(config);
  char c = 0;
  if (read(ready[0], &c, 1) != 1 || c != 'y' || !port) return state.SkipWithError("set-up failed");
  std::string text(size, 'x');
  std::vector<double> seconds;
  for (auto _ : state) {
    auto start = Clock::now();
    if (!say(*port, text) || hear(*port) != text) state.SkipWithError("lost");
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(elapsed);
    seconds.push_back(elapsed);
  }
  say(*port, "quit");
  wait_for(child);
  close(ready[0]);
  close(ready[1]);
  report(state, seconds, 1e6, "us");
  // The payload travels out and back, hence the factor 2: 200000 bytes count as 400000 per
  // iteration.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size * 2));
}
BENCHMARK(BM_TransportRoundTrip)->UseManualTime()->Arg(64)->Arg(200000)->Unit(benchmark::kMicrosecond);

// Reference: the same ping-pong through two pipes with blocking reads.
void BM_PipeRoundTrip(benchmark::State& state) {
  std::size_t size = static_cast<std::size_t>(state.range(0));
  int to_child[2], to_parent[2];
  if (pipe(to_child) != 0 || pipe(to_parent) != 0) return state.SkipWithError("pipe");
  // Fills the whole buffer, since one read may return only part of a large text; end of file and
  // errors both give false.
  auto read_all = [](int fd, std::string& buf) {
    std::size_t got = 0;
    while (got < buf.size()) {
      ssize_t n = read(fd, buf.data() + got, buf.size() - got);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  };
  auto write_all = [](int fd, const std::string& buf) {
    std::size_t put = 0;
    while (put < buf.size()) {
      ssize_t n = write(fd, buf.data() + put, buf.size() - put);
      if (n <= 0) return false;
      put += static_cast<std::size_t>(n);
    }
    return true;
  };
  pid_t child = fork();
  if (child == 0) {
    // If the child kept its copy of this write end, its read would never see end of file after the
    // parent closes.
    close(to_child[1]);
    close(to_parent[0]);
    std::string buf(size, '\0');
    // Reads the full text before writing any back, so the two sides never both block on full
    // pipes.
    while (read_all(to_child[0], buf) && write_all(to_parent[1], buf)) {
    }
    _exit(0);
  }
  close(to_child[0]);
  close(to_parent[1]);
  std::string text(size, 'x'), back(size, '\0');
  std::vector<double> seconds;
  for (auto _ : state) {
    auto start = Clock::now();
    if (!write_all(to_child[1], text) || !read_all(to_parent[0], back)) state.SkipWithError("lost");
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(elapsed);
    seconds.push_back(elapsed);
  }
  // Serves as the "quit" here: the child's read returns 0 and its loop ends, so this must come
  // before the wait.
  close(to_child[1]);
  wait_for(child);
  close(to_parent[0]);
  report(state, seconds, 1e6, "us");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size * 2));
}
BENCHMARK(BM_PipeRoundTrip)->UseManualTime()->Arg(64)->Arg(200000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmor::misc::ipc

BENCHMARK_MAIN();
