/*
 * Tests how a viewer process answers control requests, first by calling handle_ctl_request
 * directly and then through a server built on an in-memory channel. A request comes back as a
 * reply message or as nothing, while changes to tabs are only posted as actions. Those actions
 * reach the App when a test calls apply, so the App a request sees depends on when the queue was
 * last applied. The queue outlives a single test, so the fixture empties it on both sides of each
 * one.
 */
#include "app/ctl_server/request_server.hpp"

#include <deque>

#include "ctl/codec.hpp"
#include "ctl/endpoint.hpp"
#include "misc/sql/catalogue.hpp"
#include "server_testing.hpp"
#include "support/catalogue_tables.hpp"

namespace velmor {
namespace {

using namespace ctl;
using namespace testing_support;

// One request of every kind, addressed to `pid`.
std::vector<CtlMessage> every_request(Pid pid) {
  // PsRequest is the only one without a pid. The import and export paths do not exist, so these
  // two are answered with failures, and no file is read or written.
  return {PsRequest{},
          SchemaRequest{pid},
          SqlRequest{pid, "SELECT 1 AS one"},
          ImportRequest{pid, import_spec::Csv{"/nonexistent/x.csv"}},
          TabsRequest{pid},
          TabSwitchRequest{pid, 0},
          RmTabRequest{pid, 5},
          RowSelectRequest{pid, 1},
          RowsRequest{pid, std::nullopt, std::nullopt},
          FilterRequest{pid, "n > 0"},
          SelectRequest{pid, "n"},
          OrderRequest{pid, "n DESC"},
          ExportRequest{pid, export_spec::Csv{"/nonexistent/dir/out.csv"}}};
}

class RequestServer : public ::testing::Test {
protected:
  // An action left over from an earlier test would otherwise turn up in take_posted here and break
  // the checks on what was posted.
  void SetUp() override { drain_queue(); }
  void TearDown() override { drain_queue(); }
};

// Every request named for this process gets the reply next to it in the message list, carrying the own id,
// and the reply goes out through the channel's codec whole.
TEST_F(RequestServer, EveryRequestGetsItsReplyWithTheOwnId) {
  App app = app_with_tabs(2);
  // Nothing applies the posted actions inside this loop, so the switch and close requests leave
  // both tabs in place for the requests after them.
  for (auto& request : every_request(own_pid)) {
    auto index = request.index();
    auto reply = handle_ctl_request(request, app, own_pid);
    ASSERT_TRUE(reply.has_value()) << "request " << index;
    EXPECT_EQ(reply->index(), index + 1);
    EXPECT_EQ(message_pid(*reply), std::optional<Pid>(own_pid)) << "request " << index;
    auto bytes = ctl_codec().encode(*reply);
    ASSERT_TRUE(bytes.ok()) << "reply " << reply->index() << ": " << bytes.error().message();
    auto decoded = decode_ctl_message(*bytes);
    ASSERT_TRUE(decoded.ok());
    // Equality after the round trip shows that these replies needed no repair and lost nothing in
    // encoding.
    EXPECT_EQ(*decoded, *reply);
  }
}

// Replies that would not encode as they are (a type nested past the codec's limit, bytes that are no UTF-8 in a
// failure text) still reach the client, repaired, rather than leaving it without an answer.
TEST_F(RequestServer, RepliesThatWouldNotEncodeGoOutRepaired) {
  std::string deep = "1";
  // Wraps the 1 in 70 pairs of brackets, which gives a list type 70 levels deep. The plain column
  // n next to it shows whether a repair spreads to its neighbours.
  for (int i = 0; i < 70; ++i) deep = "[" + deep + "]";
  App app = app_on({"SELECT " + deep + " AS deep, 2 AS n"});
  std::vector<CtlMessage> requests = {TabsRequest{own_pid},
                                      ExportRequest{own_pid, export_spec::Csv{"/nonexistent/\xFF/out.csv"}}};
  for (auto& request : requests) {
    auto reply = handle_ctl_request(request, app, own_pid);
    ASSERT_TRUE(reply);
    // The strict encoder has to refuse the reply first. Without this check the test would also
    // pass on replies that never needed a repair.
    EXPECT_FALSE(encode_ctl_message(*reply).ok()) << "reply " << reply->index() << " encodes as it is";
    auto bytes = ctl_codec().encode(*reply);
    ASSERT_TRUE(bytes.ok()) << bytes.error().message();
    auto decoded = decode_ctl_message(*bytes);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->index(), reply->index());
    if (auto* tabs = std::get_if<TabsReply>(&*decoded)) {
      const auto& schema = tabs->tabs.at(0).table_stack.at(0).schema;
      ASSERT_EQ(schema.size(), 2u);
      // Only the column that is nested too deep may change. Its neighbour keeps its name and type,
      // and the column count stays at two.
      EXPECT_EQ(schema[1], (ViewColumn{"n", engine::DataType(engine::TypeId::Int32)}));
    } else {
      // The 28 bytes are 11 for "Export to '", 13 for "/nonexistent/", 3 for the replacement
      // character that stands in for the byte FF, and 1 for the slash after it.
      EXPECT_EQ(failure_text(std::get<ExportReply>(*decoded).result).substr(0, 28),
                "Export to '/nonexistent/\xEF\xBF\xBD/");
    }
  }
}

TEST_F(RequestServer, RequestsForOthersAndRepliesGetNothingAndChangeNothing) {
  App app = app_with_tabs(2);
  for (auto& request : every_request(own_pid + 1)) {
    // A PsRequest names no process, so it is answered by whoever receives it and cannot be meant
    // for another.
    if (std::holds_alternative<PsRequest>(request)) continue;
    EXPECT_FALSE(handle_ctl_request(request, app, own_pid).has_value()) << "request " << request.index();
  }
  // These carry the own pid, so it is their being replies, not their address, that leaves them
  // unanswered.
  std::vector<CtlMessage> replies = {PsReply{own_pid}, TabsReply{own_pid}, TabSwitchReply{own_pid, 0},
                                     RmTabReply{own_pid, 0}, SqlReply{own_pid, TableShape{1, 1}}};
  for (auto& reply : replies) EXPECT_FALSE(handle_ctl_request(reply, app, own_pid).has_value()) << reply.index();
  EXPECT_TRUE(take_posted().empty());
}

TEST_F(RequestServer, PsIsAnsweredWhateverTheState) {
  App none;
  EXPECT_EQ(reply_to<PsReply>(PsRequest{}, none).pid, own_pid);
  // The pid in the reply is the one passed in, here 7, and not a constant of the process.
  EXPECT_EQ(handle_ctl_request(PsRequest{}, none, 7), std::optional<CtlMessage>(PsReply{7}));
}

TEST_F(RequestServer, SchemaIsACopyOfTheCatalogueInItsOrder) {
  register_test_tables();
  App none;
  auto reply = reply_to<SchemaReply>(SchemaRequest{own_pid}, none);
  EXPECT_EQ(reply.schema, sql::lock_catalogue()->tables());
  std::vector<std::string> names;
  for (const auto& [name, info] : reply.schema) names.push_back(name);
  auto people = std::find(names.begin(), names.end(), "people");
  ASSERT_NE(people, names.end());
  // Sorting by name would put "orders" before "people", so this order can only come from the
  // catalogue itself.
  EXPECT_EQ(people + 1, std::find(names.begin(), names.end(), "orders"));
  const auto& info = *reply.schema.find("people");
  EXPECT_EQ(info.height, 3u);
  EXPECT_EQ(info.width, 3u);
  EXPECT_EQ(std::get<readers::origin::File>(info.origin).path, "people.csv");
}

// A queue of received samples and the replies sent, in place of the endpoint.
struct FakeChannel {
  std::deque<CtlIncoming> incoming;
  std::vector<std::pair<misc::ipc::Header, std::optional<CtlMessage>>> replies;
  std::deque<Error> failures;

  // Numbers count up from 70 by the current queue length, so three messages queued in a row get
  // 70, 71 and 72. The header is addressed to own_pid even when the message names another process.
  void receive(CtlMessage message, Pid sender = 900, misc::ipc::SampleKind kind = misc::ipc::SampleKind::request) {
    std::uint64_t number = 70 + incoming.size();
    incoming.push_back({{sender, own_pid, number, kind, 0}, std::move(message)});
  }
  // The three callbacks capture this, so the FakeChannel must outlive the server made from it and
  // must not be moved. An empty optional means that nothing is waiting.
  ServerChannel channel() {
    return {[this]() -> std::optional<CtlIncoming> {
              if (incoming.empty()) return std::nullopt;
              CtlIncoming m = std::move(incoming.front());
              incoming.pop_front();
              return m;
            },
            [this](const misc::ipc::Header& request, std::optional<CtlMessage> reply) {
              replies.emplace_back(request, std::move(reply));
            },
            [this]() -> std::optional<Error> {
              if (failures.empty()) return std::nullopt;
              Error e = failures.front();
              failures.pop_front();
              return e;
            }};
  }
};

// The actions queued so far are applied before each request is served, so a request sees what the one before
// it asked for; every request is ended with its reply (none for another process's), sent back for its header.
TEST_F(RequestServer, ServingAppliesQueuedActionsBeforeEachRequest) {
  App app = app_with_tabs(3);
  FakeChannel fake;
  fake.receive(RmTabRequest{own_pid, 0});
  fake.receive(TabsRequest{own_pid + 1});
  fake.receive(TabsRequest{own_pid}, 901);
  auto server = make_ctl_server(fake.channel(), own_pid);
  int applied = 0;
  // Runs once for each request taken from the channel, including the one that gets no reply.
  auto before = [&] {
    ++applied;
    apply(app);
  };
  int served = 0;
  while (server->serve_next(app, before)) ++served;
  EXPECT_EQ(served, 3);
  EXPECT_EQ(applied, 3);
  ASSERT_EQ(fake.replies.size(), 3u);
  EXPECT_EQ(fake.replies[0].first.request, 70u);
  EXPECT_EQ(fake.replies[0].second, std::optional<CtlMessage>(RmTabReply{own_pid, 0}));
  EXPECT_EQ(fake.replies[1].second, std::nullopt) << "no reply, but the request's signs end";
  EXPECT_EQ(fake.replies[2].first.sender_pid, 901u);
  auto tabs = std::get<TabsReply>(*fake.replies[2].second);
  // The first request only posts the closing of tab 0. It is applied before the next request is
  // served, so the last one lists two of the three tabs.
  EXPECT_EQ(tabs.tabs.size(), 2u);
  EXPECT_EQ(tab_names(app), (std::vector<std::string>{"t1", "t2"}));
  // With the channel empty the callback is not run either, so the count stays at 3.
  EXPECT_FALSE(server->serve_next(app, before));
  EXPECT_EQ(applied, 3);
}

// Replies and working signs are for clients: a viewer passes over them without acting or answering.
TEST_F(RequestServer, RepliesAndSignsAreNotServed) {
  App app = app_with_tabs(2);
  FakeChannel fake;
  // The message is a valid request for this process, so only the sample kind in its header can
  // keep it from being served.
  fake.receive(RmTabRequest{own_pid, 0}, 900, misc::ipc::SampleKind::reply);
  // A working sign has no message, so it is queued by hand instead of through receive.
  fake.incoming.push_back({{900, own_pid, 5, misc::ipc::SampleKind::working, 0}, std::nullopt});
  auto server = make_ctl_server(fake.channel(), own_pid);
  int applied = 0;
  while (server->serve_next(app, [&] { ++applied; })) {
  }
  EXPECT_EQ(applied, 0);
  EXPECT_TRUE(fake.replies.empty());
  EXPECT_TRUE(take_posted().empty());
}

TEST_F(RequestServer, AFailureOfTheChannelIsShownInTheStatusLine) {
  App app;
  FakeChannel fake;
  fake.failures.push_back(Error("/dev/shm/velmor_0_x belongs to uid 1001"));
  auto server = make_ctl_server(fake.channel(), own_pid);
  // No request was served, hence false, but the failure has been posted as a status action.
  EXPECT_FALSE(server->serve_next(app, [] {}));
  auto posted = take_posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id(), ActionId::ShowStatus);
  EXPECT_EQ(posted[0].as<payload::Text>().text,
            "remote control is unavailable: /dev/shm/velmor_0_x belongs to uid 1001");
  // The first call took the failure off the channel, so this one finds none to report.
  EXPECT_FALSE(server->serve_next(app, [] {}));
  EXPECT_TRUE(take_posted().empty()) << "told once";
}

}  // namespace
}  // namespace velmor
