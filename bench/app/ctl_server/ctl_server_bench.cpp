// ctl_server_bench [ROWS]
// What the request server adds to the engine's own work, on a tab over a frame of ROWS rows (default 10,000,000)
// and 4 columns. Each request makes the whole trip of a `zv ctl` request: the client encodes it and publishes it
// on a channel of its own; the server the viewer installs (make_ctl_server) takes the sample off the channel,
// decodes it, answers and publishes the encoded reply; the client takes that off and decodes it. Each port hears
// its own samples too and drops them, as an endpoint's thread does. Against the engine doing the same work alone,
// in the same process:
//  - rows: a page of 50 rows at 90 % of the table, against reading the same window of values;
//  - filter: a filter of the view, against the same statement run in a plain SQL context;
//  - tabs: the stacks of 20 tabs of 3 views each, against copying their column lists.
// Both sides run on this thread one after the other, so the pauses of the channel threads between their passes
// are left out: they are waits, not work (ctl_roundtrip_bench times a whole client against a viewer's tick).
// Prints medians of several runs and the ratios.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "../../support/median.hpp"
#include "actions/action_queue.hpp"
#include "app/app.hpp"
#include "app/ctl_server/request_server.hpp"
#include "ctl/endpoint.hpp"
#include "engine/sql_context.hpp"
#include "misc/ipc/channel.hpp"
#include "tui/popups/clause_input/clause.hpp"

namespace {

using namespace velmor;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "ctl_server_bench: %s\n", what.c_str());
  std::exit(1);
}

// One side of the channel: publishes encoded messages and takes decoded ones off.
class Side {
public:
  explicit Side(misc::ipc::ChannelPort port) : port_(std::move(port)) {}

  void send(const misc::ipc::Header& header, const ctl::CtlMessage& message) {
    auto bytes = codec_.encode(message);
    if (!bytes.ok()) fail("a message does not encode: " + bytes.error().message());
    if (Status sent = port_.publish(header, *bytes); !sent.ok()) fail("publishing failed: " + sent.error().message());
    auto own = port_.receive();
    if (!own.ok() || !*own) fail("the port did not hear its own sample");
  }

  std::optional<ctl::CtlIncoming> poll() {
    auto sample = port_.receive();
    if (!sample.ok()) fail("receiving failed: " + sample.error().message());
    if (!*sample) return std::nullopt;
    auto message = codec_.decode((*sample)->payload());
    if (!message.ok()) fail("a sample does not decode: " + message.error().message());
    return ctl::CtlIncoming{(*sample)->header, std::move(*message)};
  }

private:
  misc::ipc::ChannelPort port_;
  misc::ipc::Codec<ctl::CtlMessage> codec_ = ctl::ctl_codec();
};

Side join(const misc::ipc::ChannelConfig& config) {
  auto port = misc::ipc::ChannelPort::join(config);
  if (!port.ok()) fail("cannot join the channel: " + port.error().message());
  return Side(std::move(*port));
}

// The client's and the server's ends of one channel, and the server on the second.
struct Trip {
  Side client;
  Side server_side;
  std::unique_ptr<RemoteServer> server;
  ctl::Pid own = own_process_id();
  std::uint64_t number = 0;
  static constexpr auto kReply = misc::ipc::SampleKind::reply;

  explicit Trip(const misc::ipc::ChannelConfig& config) : client(join(config)), server_side(join(config)) {
    server = make_ctl_server({[this] { return server_side.poll(); },
                              [this](const misc::ipc::Header& request, std::optional<ctl::CtlMessage> reply) {
                                if (reply) server_side.send({own, own, request.request, kReply, 0}, *reply);
                              },
                              [] { return std::optional<Error>(); }},
                             own);
  }

  ctl::CtlMessage run(App& app, const ctl::CtlMessage& request) {
    client.send({own, 0, ++number, misc::ipc::SampleKind::request, 0}, request);
    if (!server->serve_next(app, [] {})) fail("the server heard no request");
    auto reply = client.poll();
    if (!reply || !reply->message) fail("no reply came back");
    return std::move(*reply->message);
  }
};

misc::ipc::ChannelConfig bench_channel() {
  misc::ipc::ChannelConfig config;
  config.prefix = "vsb" + std::to_string(::getpid()) + "_";
  config.service = "velmor/broadcast/ctl-server-bench";
  return config;
}

// The reply, of the kind asked for and no failure; anything else ends the benchmark, its time would mean nothing.
template <typename Reply>
const Reply& expect(const ctl::CtlMessage& message) {
  const Reply* reply = std::get_if<Reply>(&message);
  if (!reply) fail("the reply is of another kind");
  if constexpr (requires { reply->result; }) {
    if (const auto* failure = std::get_if<ctl::Failure>(&reply->result)) fail(failure->message);
  }
  return *reply;
}

// The actions a request posted (the views a filter pushes) are dropped between runs, untimed.
void drop_posted() {
  while (take_action()) {
  }
}

template <typename Served, typename Alone, typename After = void (*)()>
void measure(const char* what, int runs, Served&& served, Alone&& alone, After&& after = drop_posted) {
  bench::Medians m = bench::interleaved_medians(runs, served, alone, after);
  std::printf("%-7s served %9.3f ms   engine alone %9.3f ms   ratio %7.2f\n", what, m.work_ms, m.reference_ms,
              m.ratio());
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10'000'000;
  if (rows < 100) fail("ROWS must be at least 100");
  engine::SqlContext plain;
  auto frame = plain.query(
      "SELECT range AS id, range % 1000 AS k, 'name ' || (range % 977) AS s, (range * 7919 % 10007) / 3.0 AS f "
      "FROM range(" +
      std::to_string(rows) + ")");
  if (!frame.ok()) fail(frame.error().message());
  plain.register_frame("_", *frame);
  App app;
  app.tabs.push_back(new_tab(*frame, {StepKind::Table, "t"}));
  Trip trip(bench_channel());
  std::printf("%zu rows, 4 columns\n", rows);

  const std::size_t at = rows / 10 * 9, count = 50;
  const ctl::CtlMessage rows_request = ctl::RowsRequest{trip.own, at, count};
  const ctl::CtlMessage rows_reply = trip.run(app, rows_request);
  const auto& page = std::get<ctl::RowsPage>(expect<ctl::RowsReply>(rows_reply).result);
  if (page.offset != at || page.total != rows || page.rows.size() < count) fail("the rows page is wrong");
  measure(
      "rows", 41, [&] { expect<ctl::RowsReply>(trip.run(app, rows_request)); },
      [&] {
        auto window = frame->row_window(at, count);
        if (!window.ok() || window->size() != count) fail("reading the rows failed");
      });

  const std::string condition = "k = 7 OR s = 'name 5'";
  const std::string statement = clause_statement(ClauseKind::Filter, condition);
  auto filtered = plain.query(statement);
  if (!filtered.ok()) fail(filtered.error().message());
  const ctl::CtlMessage filter_request = ctl::FilterRequest{trip.own, condition};
  const ctl::CtlMessage filter_reply = trip.run(app, filter_request);
  const auto& shape = std::get<ctl::TableShape>(expect<ctl::FilterReply>(filter_reply).result);
  if (shape.height != filtered->height() || shape.width != 4) fail("the filter's shape is wrong");
  drop_posted();
  // Both results are dropped untimed: the served one goes with the posted view.
  std::optional<Result<engine::Frame>> kept;
  measure(
      "filter", 21, [&] { expect<ctl::FilterReply>(trip.run(app, filter_request)); },
      [&] {
        kept = plain.query(statement);
        if (!kept->ok()) fail("the filter failed");
      },
      [&] {
        drop_posted();
        kept.reset();
      });

  App many;
  for (int t = 0; t < 20; ++t) {
    many.tabs.push_back(new_tab(*frame, {StepKind::Table, "t" + std::to_string(t)}));
    for (int v = 0; v < 2; ++v) push_view(many.tabs.back(), *frame, {StepKind::Filter, "k > " + std::to_string(v)});
  }
  const ctl::CtlMessage tabs_request = ctl::TabsRequest{trip.own};
  const ctl::CtlMessage tabs_reply = trip.run(many, tabs_request);
  const auto& stacks = expect<ctl::TabsReply>(tabs_reply).tabs;
  if (stacks.size() != 20 || stacks.back().table_stack.size() != 3) fail("the tabs reply is wrong");
  measure(
      "tabs", 201, [&] { expect<ctl::TabsReply>(trip.run(many, tabs_request)); },
      [&] {
        std::vector<engine::Schema> copies;
        for (const Tab& tab : many.tabs) {
          copies.push_back(tab.base.frame.schema());
          for (const TableView& view : tab.pushed) copies.push_back(view.frame.schema());
        }
        if (copies.size() != 60) fail("copying the column lists failed");
      });
  return 0;
}
