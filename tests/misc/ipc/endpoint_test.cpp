#include "misc/ipc/endpoint.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>

#include "misc/ipc/names.hpp"
#include "string_codec.hpp"
#include "support.hpp"

namespace velmor::misc::ipc {
namespace {

using namespace std::chrono_literals;
using testing::fork_child;
using testing::hear;
using testing::Heard;
using testing::Pipe;
using testing::publish_text;
using testing::ShmTest;
using testing::string_codec;
using testing::wait_child;
using Clock = std::chrono::steady_clock;

std::optional<std::string> text_of(const std::optional<Incoming<std::string>>& item) {
  if (!item || !item->message) return std::nullopt;
  return item->message;
}

// True when the first attempt to join succeeded within the limit.
bool joined(Endpoint<std::string>& endpoint, std::chrono::milliseconds limit = 5s) {
  auto outcome = endpoint.wait_joined(limit);
  return outcome && outcome->ok();
}

Header reply_to(const Heard& request) { return {0, request.sender, request.header.request, SampleKind::reply, 0}; }

class EndpointTest : public ShmTest {
protected:
  ChannelConfig config_ = testing::test_channel(prefix_);

  ChannelConfig server_config() const {
    auto config = config_;
    config.role = ChannelRole::server;
    config.working_interval = 100ms;
    config.rejoin_wait = 100ms;
    return config;
  }

  // A peer on the bare transport that answers each request "ping X" with "pong X", to its sender and with its
  // number, after `delay`, until "quit"; anything else it hears makes it fail.
  pid_t start_echo_peer(Pipe& ready, std::chrono::milliseconds delay = 0ms) {
    return fork_child([&, delay] {
      auto port = ChannelPort::join(config_);
      if (!port) return 10;
      ready.send();
      while (auto heard = hear(*port, 20s)) {
        if (heard->header.kind != SampleKind::request || heard->header.recipient_pid != port->own_pid()) return 11;
        if (heard->text == "quit") return 0;
        if (heard->text.rfind("ping", 0) != 0) return 12;
        std::this_thread::sleep_for(delay);
        if (!publish_text(*port, "pong" + heard->text.substr(4), reply_to(*heard))) return 13;
      }
      return 14;
    });
  }
};

TEST_F(EndpointTest, ARepliesCarriesItsRequestsNumberAndOurOwnSamplesNeverComeBack) {
  Pipe ready;
  pid_t peer = start_echo_peer(ready);
  ASSERT_TRUE(ready.receive());
  Endpoint<std::string> endpoint(string_codec(), config_);
  const auto target = static_cast<std::uint32_t>(peer);
  // Sent before the channel thread has joined: they wait and go out once it has.
  endpoint.request(target, "!unencodable, dropped alone");
  std::uint64_t first = endpoint.request(target, "ping 1");
  auto reply = endpoint.recv(10s);
  ASSERT_TRUE(reply && reply->message);
  EXPECT_EQ(*reply->message, "pong 1");
  EXPECT_EQ(reply->header, (Header{target, static_cast<std::uint32_t>(getpid()), first, SampleKind::reply, 0}));
  EXPECT_EQ(endpoint.recv(300ms), std::nullopt) << "our own request never comes back to us";

  std::string big(200000, 'x');
  big[100000] = 'y';
  std::uint64_t second = endpoint.request(target, "ping " + big);
  EXPECT_NE(second, first);
  reply = endpoint.recv(10s);
  EXPECT_EQ(text_of(reply), "pong " + big) << "a message beyond 65536 bytes arrives whole";
  EXPECT_EQ(reply->header.request, second);
  EXPECT_FALSE(endpoint.ended());
  EXPECT_TRUE(joined(endpoint));
  endpoint.request(target, "quit");
  EXPECT_EQ(wait_child(peer), 0);
}

// The channel thread sleeps, but a sample for us or a message we queue wakes it at once.
TEST_F(EndpointTest, AnIdleChannelWakesForWhatComesAndWhatGoes) {
  config_.idle_wait = 10s;
  Pipe ready;
  pid_t peer = start_echo_peer(ready, 400ms);
  ASSERT_TRUE(ready.receive());
  Endpoint<std::string> endpoint(string_codec(), config_);
  const auto target = static_cast<std::uint32_t>(peer);
  ASSERT_TRUE(joined(endpoint));
  for (int round = 0; round < 3; ++round) {
    std::this_thread::sleep_for(200ms);  // the thread is asleep by now
    auto start = Clock::now();
    endpoint.request(target, "ping " + std::to_string(round));
    EXPECT_EQ(text_of(endpoint.recv(10s)), "pong " + std::to_string(round));
    EXPECT_LT(Clock::now() - start, 2s) << "the request and the reply each end a sleep of 10 s";
  }
  endpoint.request(target, "quit");
  EXPECT_EQ(wait_child(peer), 0);
}

// The hook runs once a pass has queued what others sent, so a loop that waits on its own events learns of it
// before polling; our own messages and undecodable samples never run it.
TEST_F(EndpointTest, TheArrivalHookRunsWhenMessagesOfOthersAreQueued) {
  Pipe ready, go;
  pid_t peer = fork_child([&] {
    auto port = ChannelPort::join(config_);
    if (!port) return 10;
    ready.send();
    if (!go.receive(20s)) return 11;
    const std::uint8_t bad[] = {0xFF, 0x01};
    if (!port->publish({}, bad).ok() || !publish_text(*port, "hello")) return 12;
    return 0;
  });
  ASSERT_TRUE(ready.receive());
  std::mutex mutex;
  std::condition_variable called;
  int calls = 0;
  Endpoint<std::string> endpoint(string_codec(), config_);
  endpoint.on_arrival([&] {
    std::lock_guard lock(mutex);
    ++calls;
    called.notify_all();
  });
  endpoint.request(0, "mine");
  std::this_thread::sleep_for(300ms);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(calls, 0) << "our own message is not an arrival";
  }
  go.send();
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(called.wait_for(lock, 10s, [&] { return calls > 0; }));
  }
  EXPECT_EQ(text_of(endpoint.poll()), "hello") << "the message is queued before the hook runs";
  EXPECT_EQ(wait_child(peer), 0);
}

TEST_F(EndpointTest, AnUndecodableSampleIsDroppedAndTheChannelGoesOn) {
  Pipe stop;
  pid_t peer = fork_child([&] {
    auto port = ChannelPort::join(config_);
    if (!port) return 10;
    const std::uint8_t bad[] = {0xFF, 0x01};
    // Repeats until heard: we cannot know when the other side has joined.
    do {
      if (!port->publish({}, bad).ok() || !publish_text(*port, "after")) return 11;
    } while (!stop.receive(50ms));
    return 0;
  });
  Endpoint<std::string> endpoint(string_codec(), config_);
  std::optional<std::string> got;
  auto deadline = Clock::now() + 10s;
  while (!got && Clock::now() < deadline) {
    got = text_of(endpoint.poll());  // as a viewer's run loop drains it
    if (!got) std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(got, "after");
  stop.send();
  EXPECT_EQ(wait_child(peer), 0);
  while (auto more = endpoint.poll()) EXPECT_EQ(text_of(more), "after");
  EXPECT_FALSE(endpoint.ended());
}

// Two clients ask one server at the same time: each hears only the replies to its own requests, never the
// other's, and a sample addressed to another process is not even handed to it.
// Children are forked before the server's channel thread exists.
TEST_F(EndpointTest, RepliesReachOnlyTheirRequester) {
  const auto server_pid = static_cast<std::uint32_t>(getpid());
  // Each client asks again after a quiet second (the first requests may go out before the server hears us), so
  // a reply may answer an earlier copy of a question: it is known by its number. A reply to a number the client
  // never sent, or with another text, is a failure.
  auto client = [&](const std::string& me) {
    return fork_child([&, me] {
      Endpoint<std::string> endpoint(string_codec(), config_);
      std::map<std::uint64_t, std::string> asked;
      for (int round = 0; round < 10; ++round) {
        std::string question = me + " " + std::to_string(round);
        std::set<std::uint64_t> this_round;
        bool answered = false;
        while (!answered) {
          std::uint64_t number = endpoint.request(server_pid, question);
          asked[number] = question;
          this_round.insert(number);
          while (!answered) {
            auto reply = endpoint.recv(1s);
            if (!reply) break;
            auto it = asked.find(reply->header.request);
            if (!reply->message || it == asked.end()) return 20;
            if (*reply->message != "re " + it->second) return 21;
            answered = this_round.count(reply->header.request) > 0;
          }
        }
      }
      while (auto late = endpoint.recv(300ms))
        if (!asked.count(late->header.request)) return 22;
      return 0;
    });
  };
  pid_t a = client("A");
  pid_t b = client("B");
  Endpoint<std::string> server(string_codec(), server_config());
  auto deadline = Clock::now() + 60s;
  int finished = 0, statuses[2] = {-1, -1};
  pid_t children[2] = {a, b};
  while (finished < 2 && Clock::now() < deadline) {
    if (auto request = server.recv(100ms); request && request->message) {
      EXPECT_EQ(request->header.kind, SampleKind::request);
      EXPECT_EQ(request->header.recipient_pid, server_pid);
      server.reply(request->header, "re " + *request->message);
    }
    for (int i = 0; i < 2; ++i) {
      int status = 0;
      if (statuses[i] == -1 && ::waitpid(children[i], &status, WNOHANG) == children[i]) {
        statuses[i] = WIFEXITED(status) ? WEXITSTATUS(status) : 99;
        ++finished;
      }
    }
  }
  for (int i = 0; i < 2; ++i)
    if (statuses[i] == -1) testing::kill_child(children[i]);
  EXPECT_EQ(statuses[0], 0);
  EXPECT_EQ(statuses[1], 0);
}

// While a request waits unanswered, in the queue or in the works, its sender hears a working sign every
// interval; the signs stop with the reply.
TEST_F(EndpointTest, AServerSaysItIsWorkingUntilItReplies) {
  const auto server_pid = static_cast<std::uint32_t>(getpid());
  pid_t client = fork_child([&] {
    auto port = ChannelPort::join(config_);
    if (!port) return 10;
    int signs = 0;
    auto ask_deadline = Clock::now() + 10s;
    // Asks until the first sign: the server may not have heard the first requests.
    while (signs == 0 && Clock::now() < ask_deadline) {
      if (!publish_text(*port, "slow", {0, server_pid, 77, SampleKind::request, 0})) return 11;
      auto heard = hear(*port, 300ms);
      if (heard && heard->header.kind == SampleKind::working && heard->header.request == 77) ++signs;
    }
    while (auto heard = hear(*port, 2s)) {
      if (heard->header.request != 77) return 12;
      if (heard->header.kind == SampleKind::working) {
        ++signs;
        continue;
      }
      if (heard->header.kind != SampleKind::reply || heard->text != "done") return 13;
      if (signs < 3) return 14;
      return hear(*port, 400ms) ? 15 : 0;  // nothing after the reply
    }
    return 16;
  });
  Endpoint<std::string> server(string_codec(), server_config());
  // The request sits in the queue for a while, then is served slowly.
  std::optional<Incoming<std::string>> request;
  auto deadline = Clock::now() + 15s;
  while (!request && Clock::now() < deadline) {
    std::this_thread::sleep_for(600ms);
    request = server.poll();
  }
  ASSERT_TRUE(request);
  std::this_thread::sleep_for(300ms);
  while (auto again = server.poll()) server.reply(again->header, std::nullopt);  // asked again meanwhile
  server.reply(request->header, "done");
  EXPECT_EQ(wait_child(client), 0);
}

// A server whose service name is taken says why once, tries again, and joins once the name is free.
TEST_F(EndpointTest, AServerThatCannotJoinSaysSoOnceAndJoinsLater) {
  std::string name = service_resource_name(prefix_, config_.service);
  int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fchmod(fd, 0644), 0);
  close(fd);
  Pipe go, done;
  pid_t client = fork_child([&] {
    if (!go.receive(20s)) return 9;
    auto port = ChannelPort::join(config_);
    if (!port) return 10;
    do {
      if (!publish_text(*port, "hello", {0, static_cast<std::uint32_t>(getppid()), 1, SampleKind::request, 0}))
        return 11;
    } while (!done.receive(100ms));
    return 0;
  });
  std::atomic<int> hooks{0};
  Endpoint<std::string> server(string_codec(), server_config());
  server.on_arrival([&] { ++hooks; });
  auto first = server.wait_joined(5s);
  ASSERT_TRUE(first && !first->ok());
  EXPECT_NE(first->error().alternate().find("mode 644"), std::string::npos) << first->error().alternate();
  auto report = server.take_failure_report();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->alternate(), first->error().alternate());
  std::this_thread::sleep_for(500ms);  // several more attempts
  EXPECT_EQ(server.take_failure_report(), std::nullopt) << "the same failure is told once";
  EXPECT_TRUE(server.failure());
  EXPECT_GE(hooks.load(), 1);

  shm_unlink(name.c_str());
  auto deadline = Clock::now() + 10s;
  while (server.failure() && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(server.failure(), std::nullopt) << "it joined once the name was free";
  go.send();
  auto heard = server.recv(10s);
  EXPECT_EQ(text_of(heard), "hello");
  done.send();
  EXPECT_EQ(wait_child(client), 0);
  EXPECT_FALSE(server.ended());
}

TEST_F(EndpointTest, AClientsChannelEndsAtItsFirstFailureAndSaysWhy) {
  auto broken = config_;
  broken.prefix = "no/slashes";  // set-up fails
  Endpoint<std::string> endpoint(string_codec(), broken);
  auto start = Clock::now();
  EXPECT_EQ(endpoint.recv(), std::nullopt);
  EXPECT_LT(Clock::now() - start, 1500ms);
  EXPECT_TRUE(endpoint.ended());
  auto joined = endpoint.wait_joined(1s);
  ASSERT_TRUE(joined && !joined->ok());
  EXPECT_NE(endpoint.failure().value_or(Error()).alternate().find("no/slashes"), std::string::npos);
  endpoint.request(0, "dropped");
  EXPECT_EQ(endpoint.poll(), std::nullopt);
}

TEST_F(EndpointTest, StoppingGivesBackThePlacesAndEndsTheWaits) {
  Endpoint<std::string> endpoint(string_codec(), config_);
  auto start = Clock::now();
  EXPECT_EQ(endpoint.recv(300ms), std::nullopt);
  EXPECT_GE(Clock::now() - start, 300ms) << "a wait lasts its whole time";
  start = Clock::now();
  endpoint.stop(5s);
  EXPECT_LT(Clock::now() - start, 500ms) << "a sleeping channel thread stops at once";
  EXPECT_TRUE(endpoint.ended());
  EXPECT_EQ(testing::shm_names_with(prefix_), std::vector<std::string>());
  start = Clock::now();
  EXPECT_EQ(endpoint.recv(), std::nullopt);
  EXPECT_LT(Clock::now() - start, 1500ms);
}

TEST_F(EndpointTest, TheProcessEndpointIsCreatedOnce) {
  auto& first = process_endpoint<std::string>(string_codec(), config_);
  auto other = config_;
  other.service = "ignored/after/the/first/call";
  auto& second = process_endpoint<std::string>(string_codec(), other);
  EXPECT_EQ(&first, &second);
  EXPECT_FALSE(first.ended());
  first.stop(5s);  // else it gives back its places only at exit
}

}  // namespace
}  // namespace velmor::misc::ipc
