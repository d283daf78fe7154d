#include "misc/ipc/endpoint.hpp"

#include <unistd.h>

#include <set>

#include <gtest/gtest.h>

#include "string_codec.hpp"
#include "support.hpp"

namespace velmor::misc::ipc {
namespace {

using namespace std::chrono_literals;
using testing::fork_child;
using testing::hear;
using testing::Pipe;
using testing::publish_text;
using testing::ShmTest;
using testing::string_codec;
using testing::wait_child;

class EndpointTest : public ShmTest {
protected:
  ChannelConfig config_ = testing::test_channel(prefix_);

  // A peer on the bare transport that answers "ping X" with "pong X" until "quit"; anything else it hears
  // makes it fail.
  pid_t start_echo_peer(Pipe& ready) {
    return fork_child([&] {
      auto port = ChannelPort::join(config_);
      if (!port) return 10;
      ready.send();
      while (auto heard = hear(*port, 20s)) {
        if (heard->text == "quit") return 0;
        if (heard->text.rfind("ping", 0) != 0) return 11;
        if (!publish_text(*port, "pong" + heard->text.substr(4))) return 12;
      }
      return 13;
    });
  }
};

TEST_F(EndpointTest, RoundTripWithAPeerThatNeverEchoesOurOwnSamples) {
  Pipe ready;
  pid_t peer = start_echo_peer(ready);
  ASSERT_TRUE(ready.receive());
  Endpoint<std::string> endpoint(string_codec(), config_);
  // Sent before the channel thread has joined: they wait and go out once it has.
  endpoint.send("!unencodable, dropped alone");
  endpoint.send("ping 1");
  EXPECT_EQ(endpoint.recv(10s), "pong 1");
  EXPECT_EQ(endpoint.recv(300ms), std::nullopt) << "our own ping never comes back to us";

  std::string big(200000, 'x');
  big[100000] = 'y';
  endpoint.send("ping " + big);
  EXPECT_EQ(endpoint.recv(10s), "pong " + big) << "a message beyond 65536 bytes arrives whole";
  EXPECT_FALSE(endpoint.ended());
  endpoint.send("quit");
  EXPECT_EQ(wait_child(peer), 0);
}

TEST_F(EndpointTest, AQueuedMessageEndsThePause) {
  config_.pass_interval = 3s;
  Pipe ready, heard_two;
  pid_t peer = fork_child([&] {
    auto port = ChannelPort::join(config_);
    if (!port) return 10;
    ready.send();
    while (auto heard = hear(*port, 20s)) {
      if (heard->text == "one" && !publish_text(*port, "back")) return 11;
      if (heard->text == "two") heard_two.send();
      if (heard->text == "quit") return 0;
    }
    return 12;
  });
  ASSERT_TRUE(ready.receive());
  Endpoint<std::string> endpoint(string_codec(), config_);
  endpoint.send("one");
  EXPECT_EQ(endpoint.recv(10s), "back");
  // Samples are picked up only by a pass, so the thread has just begun a pause of 3 s.
  auto start = std::chrono::steady_clock::now();
  endpoint.send("two");
  ASSERT_TRUE(heard_two.receive(10s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "a queued message does not wait for the pause to end";
  endpoint.send("quit");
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
    if (!port->publish(bad).ok() || !publish_text(*port, "hello")) return 12;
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
  endpoint.send("mine");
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
  EXPECT_EQ(endpoint.poll(), "hello") << "the message is queued before the hook runs";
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
      if (!port->publish(bad).ok() || !publish_text(*port, "after")) return 11;
    } while (!stop.receive(50ms));
    return 0;
  });
  Endpoint<std::string> endpoint(string_codec(), config_);
  std::optional<std::string> got;
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!got && std::chrono::steady_clock::now() < deadline) {
    got = endpoint.poll();  // as a viewer's run loop drains it
    if (!got) std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(got, "after");
  stop.send();
  EXPECT_EQ(wait_child(peer), 0);
  while (auto more = endpoint.poll()) EXPECT_EQ(*more, "after");
  EXPECT_FALSE(endpoint.ended());
}

// Two clients and one observer: each client hears the other and the observer, never itself.
TEST_F(EndpointTest, TwoClientsSeeEachOthersTraffic) {
  auto observer = ChannelPort::join(config_);
  ASSERT_TRUE(observer.ok());
  auto client = [&](const std::string& me, const std::string& other) {
    return fork_child([&, me, other] {
      Endpoint<std::string> endpoint(string_codec(), config_);
      std::set<std::string> heard;
      auto deadline = std::chrono::steady_clock::now() + 20s;
      while (std::chrono::steady_clock::now() < deadline) {
        auto message = endpoint.recv();
        if (!message) continue;
        if (message->find(me) != std::string::npos) return 20;  // our own sample came back
        heard.insert(*message);
        if (*message == "roll call") endpoint.send("here " + me);
        if (*message == "go") endpoint.send("from " + me);
        if (*message == "end") return heard.count("from " + other) ? 0 : 21;
      }
      return 22;
    });
  };
  pid_t a = client("A", "B");
  pid_t b = client("B", "A");
  std::set<std::string> heard;
  auto until = [&](std::initializer_list<const char*> wanted, const char* repeat) {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    auto all = [&] {
      return std::all_of(wanted.begin(), wanted.end(), [&](const char* w) { return heard.count(w) > 0; });
    };
    while (!all() && std::chrono::steady_clock::now() < deadline) {
      if (repeat) publish_text(*observer, repeat);
      if (auto got = hear(*observer, 200ms)) heard.insert(got->text);
    }
    return all();
  };
  EXPECT_TRUE(until({"here A", "here B"}, "roll call"));
  publish_text(*observer, "go");
  EXPECT_TRUE(until({"from A", "from B"}, nullptr));
  publish_text(*observer, "end");
  EXPECT_EQ(wait_child(a), 0);
  EXPECT_EQ(wait_child(b), 0);
}

TEST_F(EndpointTest, AfterTheChannelEndsWaitsEndAtOnceAndSendsAreDropped) {
  auto broken = config_;
  broken.prefix = "no/slashes";  // set-up fails
  Endpoint<std::string> endpoint(string_codec(), broken);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(endpoint.recv(), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  EXPECT_TRUE(endpoint.ended());
  endpoint.send("dropped");
  EXPECT_EQ(endpoint.poll(), std::nullopt);
}

TEST_F(EndpointTest, StoppingGivesBackThePlacesAndEndsTheWaits) {
  Endpoint<std::string> endpoint(string_codec(), config_);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(endpoint.recv(300ms), std::nullopt);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms) << "a wait lasts its whole time";
  endpoint.stop(5s);
  EXPECT_TRUE(endpoint.ended());
  EXPECT_EQ(testing::shm_names_with(prefix_), std::vector<std::string>());
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(endpoint.recv(), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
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
