/*
 * Drives the shared-memory transport directly, mostly with several nodes inside one process. A
 * test joins a service, creates subscribers before the samples they should get are sent, then
 * loans, fills and sends samples and compares what is drained with what went in. Two random tests
 * hold the queues against a model. Others reach into the shared records through `ServiceTesting`
 * to forge process ids, queue entries and generations. Since the fixture checks for leftovers
 * after each test, ports and services must be gone by then unless a test turns that check off.
 */
#include "misc/ipc/transport.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <random>
#include <thread>

#include "misc/ipc/names.hpp"
#include "misc/ipc/transport_testing.hpp"
#include "support.hpp"

namespace velmor::misc::ipc::transport {
namespace {

using testing::ShmTest;

constexpr const char* kService = "test/service";

// Payload elements are one byte, so slice lengths count bytes, and the 4-byte user header holds
// the one integer that `send` writes. `places` sets all three limits together; 32 is the most that
// opens, and 33 is refused in a test below.
ServiceSettings test_settings(std::uint32_t places = 32) {
  ServiceSettings s;
  s.payload_type = {"u8", 1, 1};
  s.user_header_type = {"test::Header", 4, 4};
  s.max_publishers = s.max_subscribers = s.max_nodes = places;
  return s;
}

// With this strategy a loan beyond `initial` moves the publisher to a larger data segment. Under
// the default strategy such a loan is refused.
PublisherOptions growing(std::uint64_t initial = 65536) {
  PublisherOptions o;
  o.initial_max_slice_len = initial;
  o.allocation_strategy = AllocationStrategy::power_of_two;
  return o;
}

std::vector<std::uint8_t> pattern(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(n);
  // The first term repeats every 256 bytes, so the block number is mixed in to tell a shifted or
  // wrong block from the right one. With seed 3, byte 0 is 21 and byte 256 is 21 ^ 1 = 20.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31 + seed * 7) ^ (i >> 8));
  return bytes;
}

class Transport : public ShmTest {
public:
  // Public so that the free function `addressees` can join through the fixture.
  Service join_service() { return join(); }

protected:
  // Each call creates a Node of its own, so two calls in one test act as two participants and take
  // two node places. The Node object ends with this call, while the Service that is returned goes
  // on working.
  Service join(const ServiceSettings& settings = test_settings()) {
    auto node = Node::create({prefix_});
    EXPECT_TRUE(node.ok());
    auto service = Service::open_or_create(*node, kService, settings);
    EXPECT_TRUE(service.ok()) << service.error().alternate();
    return std::move(*service);
  }

  static Status send(Publisher& publisher, const std::vector<std::uint8_t>& bytes, std::uint32_t header = 0) {
    auto sample = publisher.loan(bytes.size());
    VELMOR_TRY(sample);
    // Copies exactly the 4 bytes that `test_settings` declares for the header; another header size
    // there needs a change here.
    std::memcpy(sample->user_header().data(), &header, 4);
    std::copy(bytes.begin(), bytes.end(), sample->payload().begin());
    return publisher.send(std::move(*sample));
  }

  // Payloads of every unread sample, oldest first.
  static std::vector<std::vector<std::uint8_t>> drain(Subscriber& subscriber) {
    std::vector<std::vector<std::uint8_t>> got;
    for (;;) {
      auto sample = subscriber.receive();
      EXPECT_TRUE(sample.ok());
      // A failed receive ends the loop as well, since repeating it could go on forever.
      if (!sample.ok() || !*sample) return got;
      got.emplace_back((*sample)->payload().begin(), (*sample)->payload().end());
    }
  }
};

TEST_F(Transport, DeliversPayloadsOfExactlyTheirLengthWithTheirHeader) {
  auto service = join();
  auto subscriber = service.create_subscriber();
  auto publisher = service.create_publisher(growing());
  ASSERT_TRUE(subscriber.ok() && publisher.ok());
  // Includes an empty payload, which must still arrive as a sample, and both sides of the last
  // byte that fits the initial slice of 65536.
  for (std::size_t length : {0, 1, 7, 4096, 65535, 65536}) {
    SCOPED_TRACE(length);
    auto bytes = pattern(length, 3);
    // One more than the length, so that the header is nonzero even for the empty payload and
    // cannot be mistaken for a zero-filled one.
    ASSERT_TRUE(send(*publisher, bytes, static_cast<std::uint32_t>(length) + 1).ok());
    auto sample = subscriber->receive();
    ASSERT_TRUE(sample.ok() && sample->has_value());
    std::uint32_t header = 0;
    ASSERT_EQ((*sample)->user_header().size(), 4u);
    std::memcpy(&header, (*sample)->user_header().data(), 4);
    EXPECT_EQ(header, length + 1);
    EXPECT_EQ(std::vector<std::uint8_t>((*sample)->payload().begin(), (*sample)->payload().end()), bytes);
    auto none = subscriber->receive();
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());
  }
}

TEST_F(Transport, LoanedSamplesStartZeroFilled) {
  auto service = join();
  auto publisher = service.create_publisher(growing(64));
  ASSERT_TRUE(publisher.ok());
  // Every round dirties the whole 64-byte slice and the header, then the chunk goes back in one of
  // two ways: sent in odd rounds, with no subscriber to hold it, or dropped in even rounds. A
  // later loan that reuses a chunk must not show 0xAB or 0xCD.
  for (int round = 0; round < 8; ++round) {
    auto sample = publisher->loan(64);
    ASSERT_TRUE(sample.ok());
    for (auto b : sample->user_header()) EXPECT_EQ(b, 0);
    for (auto b : sample->payload()) EXPECT_EQ(b, 0);
    std::memset(sample->user_header().data(), 0xAB, 4);
    std::memset(sample->payload().data(), 0xCD, 64);
    if (round % 2) {
      ASSERT_TRUE(publisher->send(std::move(*sample)).ok());
    }  // else given back unsent
  }
}

TEST_F(Transport, SampleReachesOnlySubscribersThatExistWhenItIsSent) {
  auto service = join();
  auto early = service.create_subscriber();
  auto publisher = service.create_publisher(growing());
  ASSERT_TRUE(send(*publisher, {1}).ok());
  auto late = service.create_subscriber();
  ASSERT_TRUE(send(*publisher, {2}).ok());
  using Got = std::vector<std::vector<std::uint8_t>>;
  EXPECT_EQ(drain(*early), (Got{{1}, {2}}));
  EXPECT_EQ(drain(*late), (Got{{2}}));
}

TEST_F(Transport, FullQueueGivesUpItsOldestUnreadSample) {
  auto service = join();
  auto subscriber = service.create_subscriber();
  auto publisher = service.create_publisher(growing());
  // A queue holds two samples: sending 3 into {1, 2} pushes out 1 and leaves {2, 3}. The sender
  // neither waits nor fails.
  for (std::uint8_t i = 1; i <= 3; ++i) ASSERT_TRUE(send(*publisher, {i}).ok());
  using Got = std::vector<std::vector<std::uint8_t>>;
  EXPECT_EQ(drain(*subscriber), (Got{{2}, {3}}));
}

// Random sends and receives against a model of two-sample queues: a chunk is never reused while a queue
// still holds it, whatever the interleaving, also while the data segment grows.
TEST_F(Transport, QueuesMatchAModelUnderRandomTraffic) {
  auto service = join();
  std::vector<Subscriber> subscribers;
  for (int i = 0; i < 3; ++i) subscribers.push_back(std::move(*service.create_subscriber()));
  auto publisher = service.create_publisher(growing(256));
  std::vector<std::deque<std::vector<std::uint8_t>>> model(subscribers.size());
  // A fixed seed makes a failing step come back on the next run.
  std::mt19937 random(7);
  for (std::uint32_t step = 0; step < 2000; ++step) {
    if (random() % 2) {
      // One send in four has 200 to 3199 bytes, often more than the initial 256, so the segment
      // grows while older, smaller samples are still unread.
      std::size_t length = random() % 4 == 0 ? 200 + random() % 3000 : random() % 200;
      auto bytes = pattern(length, step);
      ASSERT_TRUE(send(*publisher, bytes).ok());
      for (auto& queue : model) {
        // Mirrors the real queue: a third sample drops the oldest, so {a, b} becomes {b, c}.
        if (queue.size() == 2) queue.pop_front();
        queue.push_back(bytes);
      }
    } else {
      // One random subscriber reads at a time, so the three queues drain unevenly and one may
      // still hold a chunk that the others have let go.
      std::size_t which = random() % subscribers.size();
      auto sample = subscribers[which].receive();
      ASSERT_TRUE(sample.ok());
      if (model[which].empty()) {
        EXPECT_FALSE(sample->has_value()) << "step " << step;
        continue;
      }
      ASSERT_TRUE(sample->has_value()) << "step " << step;
      EXPECT_EQ(std::vector<std::uint8_t>((*sample)->payload().begin(), (*sample)->payload().end()),
                model[which].front())
          << "step " << step;
      model[which].pop_front();
    }
  }
}

// Processes that each hold one subscriber: every Service is a node of its own, and its record gets a process id
// of its own (the sweep that would take such places back never runs here).
struct Addressees {
  std::optional<Service> sender;  // the node of the publisher, with our real process id
  std::vector<Service> nodes;
  std::vector<Subscriber> subscribers;
  std::vector<std::uint32_t> pids;
};

// Samples for one process reach its subscriber alone, in any interleaving with broadcasts, and a chunk is never
// reused while any queue holds it, although later samples go elsewhere; samples of `grow` bytes and more make the
// data segment grow meanwhile. Where a segment has fewer chunks than queue places (chunks of many megabytes) the
// oldest unread samples give way: a reader may miss samples (`lossless` false), never read a wrong one.
void addressed_traffic(Addressees& to, Publisher& publisher, std::optional<std::size_t> grow, bool lossless) {
  std::vector<std::deque<std::vector<std::uint8_t>>> model(to.subscribers.size());
  std::mt19937 random(5);
  int missed = 0;
  // A failed ASSERT inside this lambda leaves only the lambda; the traffic loop goes on.
  auto send_to = [&](std::uint32_t recipient, const std::vector<std::uint8_t>& bytes) {
    auto sample = publisher.loan(bytes.size());
    ASSERT_TRUE(sample.ok()) << sample.error().alternate();
    std::copy(bytes.begin(), bytes.end(), sample->payload().begin());
    ASSERT_TRUE(publisher.send(std::move(*sample), recipient).ok());
  };
  for (std::uint32_t step = 0; step < 3000; ++step) {
    std::size_t which = random() % to.subscribers.size();
    if (random() % 3) {
      bool everybody = random() % 4 == 0;
      // With `grow` at 256, one send in eight has 256 to 3255 bytes and the others at most 63.
      // Without `grow` all stay small and the segment keeps its size.
      std::size_t length = grow && random() % 8 == 0 ? *grow + random() % 3000 : random() % 64;
      auto bytes = pattern(length, step);
      // Recipient 0 addresses everybody; any other value is the process id in a node's record.
      send_to(everybody ? 0 : to.pids[which], bytes);
      for (std::size_t i = 0; i < model.size(); ++i) {
        if (!everybody && i != which) continue;
        if (model[i].size() == 2) model[i].pop_front();
        model[i].push_back(bytes);
      }
    } else if (random() % 4 == 0) {  // the first subscriber reads seldom, so its samples grow old
      auto sample = to.subscribers[which].receive();
      ASSERT_TRUE(sample.ok());
      if (!sample->has_value()) {
        // An empty queue while the model still holds samples means that all of them gave way. That
        // is a failure in the lossless case; otherwise it is counted and the model starts again
        // from empty.
        EXPECT_TRUE(!lossless || model[which].empty()) << "step " << step;
        missed += !model[which].empty();
        model[which].clear();
        continue;
      }
      std::vector<std::uint8_t> got((*sample)->payload().begin(), (*sample)->payload().end());
      // Order is kept even when samples are lost, so whatever stands before the match was skipped.
      // With {a, b} in the model and b received, a is counted as missed and both are erased. A
      // sample found nowhere was meant for another process or was overwritten.
      auto at = std::find(model[which].begin(), model[which].end(), got);
      ASSERT_NE(at, model[which].end()) << "step " << step << ": a sample that was not sent to it";
      EXPECT_TRUE(!lossless || at == model[which].begin()) << "step " << step;
      missed += at != model[which].begin();
      model[which].erase(model[which].begin(), at + 1);
    }
  }
  // Without a single miss the lossy run would not have tested what happens when chunks run short.
  if (!lossless) {
    EXPECT_GT(missed, 0) << "unread samples gave way";
  }
}

Addressees addressees(Transport& test, std::size_t count) {
  Addressees to;
  to.sender.emplace(test.join_service());
  for (std::size_t i = 0; i < count; ++i) {
    to.nodes.push_back(test.join_service());
    to.subscribers.push_back(std::move(*to.nodes.back().create_subscriber()));
  }
  auto& shared = ServiceTesting::shared(*to.sender);
  for (std::size_t i = 0; i < count; ++i) {
    // These ids lie above the highest that Linux gives out, so they belong to no running process,
    // and they differ from each other. Pairing `pids[i]` with `subscribers[i]` relies on the
    // subscribers having taken records 0, 1, 2 and so on in the order they were created.
    to.pids.push_back(0x7fff0000u + static_cast<std::uint32_t>(i));
    shared.nodes[shared.subscribers[i].node].pid = to.pids.back();
  }
  return to;
}

TEST_F(Transport, AddressedSamplesReachOnlyTheirProcessAndKeepTheirChunks) {
  auto to = addressees(*this, 3);
  auto publisher = to.sender->create_publisher(growing(256));
  ASSERT_TRUE(publisher.ok());
  addressed_traffic(to, *publisher, 256, true);
}

TEST_F(Transport, WithFewChunksTheOldestUnreadSamplesGiveWay) {
  auto to = addressees(*this, 4);
  // Slices of 32 MiB leave a segment with only a few chunks, fewer than the 4 x 2 = 8 places in
  // the four queues. Payloads stay below 64 bytes, so the shortage comes from the slice size
  // alone.
  auto publisher = to.sender->create_publisher(growing(std::uint64_t{32} << 20));
  ASSERT_TRUE(publisher.ok());
  addressed_traffic(to, *publisher, std::nullopt, false);
}

TEST_F(Transport, AWaitEndsWhenASampleIsSentToTheSubscriberOrItIsNudged) {
  auto service = join();
  auto subscriber = service.create_subscriber();
  auto publisher = service.create_publisher(growing());
  ASSERT_TRUE(subscriber.ok() && publisher.ok());
  using namespace std::chrono_literals;
  auto timed_wait = [&](auto&& during) {
    // The count is read before the other thread starts. A wake that comes before `wait` has begun
    // then still differs from `seen` and is not lost.
    auto seen = subscriber->wake_count();
    std::thread other([&] {
      std::this_thread::sleep_for(50ms);
      during();
    });
    auto start = std::chrono::steady_clock::now();
    // The limit of 5 s is well above the 2 s the callers accept, so a wait that merely timed out
    // fails the test.
    subscriber->wait(seen, 5s);
    auto waited = std::chrono::steady_clock::now() - start;
    other.join();
    return waited;
  };
  EXPECT_LT(timed_wait([&] { ASSERT_TRUE(send(*publisher, {1}).ok()); }), 2s);
  // Empties the queue, so that no unread sample is there when the nudge is tried.
  EXPECT_EQ(drain(*subscriber).size(), 1u);
  auto nudge = subscriber->nudger();
  EXPECT_LT(timed_wait(nudge), 2s);
  // Read afresh, since an older count would let the wait end at once because of the earlier wakes.
  auto seen = subscriber->wake_count();
  auto start = std::chrono::steady_clock::now();
  subscriber->wait(seen, 200ms);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 190ms) << "nothing came: the wait lasts its time";
  { auto gone = std::move(*subscriber); }
  nudge();  // harmless once the subscriber is gone
}

TEST_F(Transport, LargerSamplesGrowTheDataSegmentAndOldSegmentsGo) {
  auto service = join();
  auto subscriber = service.create_subscriber();
  auto publisher = service.create_publisher(growing());
  // One byte beyond the initial slice, so the first send already grows the segment. The second,
  // larger one follows while the first is unread, which must stay readable all the same.
  auto big = pattern(65537, 1);
  auto bigger = pattern(300000, 2);
  ASSERT_TRUE(send(*publisher, big).ok());
  ASSERT_TRUE(send(*publisher, bigger).ok());
  using Got = std::vector<std::vector<std::uint8_t>>;
  EXPECT_EQ(drain(*subscriber), (Got{big, bigger}));
  ASSERT_TRUE(send(*publisher, {9}).ok());
  ASSERT_TRUE(send(*publisher, {10}).ok());
  EXPECT_EQ(drain(*subscriber), (Got{{9}, {10}}));
  // Data segments are told by "_p" in their names; the segment of the service itself is not
  // counted.
  std::size_t data_segments = 0;
  for (const auto& name : testing::shm_names_with(prefix_)) data_segments += name.find("_p") != std::string::npos;
  EXPECT_EQ(data_segments, 1u) << "segments that no sample refers to any more are removed";
}

TEST_F(Transport, FixedAllocationRefusesALargerSample) {
  auto service = join();
  // The allocation strategy stays at its default, which keeps the slice at 100 bytes. A refused
  // loan does no harm to the publisher: the next one, of exactly 100, succeeds.
  PublisherOptions fixed;
  fixed.initial_max_slice_len = 100;
  auto publisher = service.create_publisher(fixed);
  ASSERT_TRUE(publisher.ok());
  EXPECT_FALSE(publisher->loan(101).ok());
  EXPECT_TRUE(publisher->loan(100).ok());
}

TEST_F(Transport, LoansAreLimitedAndComeBackWhenDropped) {
  auto service = join();
  auto publisher = service.create_publisher(growing());
  auto first = publisher->loan(1);
  auto second = publisher->loan(1);
  ASSERT_TRUE(first.ok() && second.ok());
  // Two samples may be on loan at once by default, and both are still held here.
  EXPECT_FALSE(publisher->loan(1).ok());
  { auto dropped = std::move(*first); }
  // The block above ended the first loan without sending it, which frees one of the two. The
  // second is still out.
  EXPECT_TRUE(publisher->loan(1).ok());
}

TEST_F(Transport, UnreadSamplesOutliveTheirPublisher) {
  auto service = join();
  auto subscriber = service.create_subscriber();
  {
    auto publisher = service.create_publisher(growing());
    // 70000 bytes do not fit the initial slice, so the publisher leaves unread samples behind
    // after its segment has grown.
    ASSERT_TRUE(send(*publisher, pattern(70000, 1)).ok());
    ASSERT_TRUE(send(*publisher, {2}).ok());
  }
  using Got = std::vector<std::vector<std::uint8_t>>;
  EXPECT_EQ(drain(*subscriber), (Got{pattern(70000, 1), {2}}));
  // The one name left is the service. Reading the last sample has removed the data segments,
  // although their publisher was long gone.
  EXPECT_EQ(testing::shm_names_with(prefix_).size(), 1u) << "a drained publisher's segments go";
}

TEST_F(Transport, ALeftPublishersUnreadSamplesGiveWayToANewPublisher) {
  // With a single publisher place, the second publisher must take over the place to which the
  // unread {1} still belongs. That sample is lost, and only {2} arrives.
  auto service = join(test_settings(1));
  auto subscriber = service.create_subscriber();
  {
    auto publisher = service.create_publisher(growing());
    ASSERT_TRUE(send(*publisher, {1}).ok());
  }
  auto publisher = service.create_publisher(growing());
  ASSERT_TRUE(publisher.ok()) << publisher.error().alternate();
  ASSERT_TRUE(send(*publisher, {2}).ok());
  using Got = std::vector<std::vector<std::uint8_t>>;
  EXPECT_EQ(drain(*subscriber), (Got{{2}}));
}

TEST_F(Transport, SamplesOfSeveralPublishersArriveInSendingOrder) {
  auto service = join();
  auto subscriber = service.create_subscriber();
  auto a = service.create_publisher(growing());
  auto b = service.create_publisher(growing());
  // The publisher created second sends first, so a reader that went through the publishers in the
  // order of their places would return 2 before 1.
  ASSERT_TRUE(send(*b, {1}).ok());
  ASSERT_TRUE(send(*a, {2}).ok());
  ASSERT_TRUE(send(*b, {3}).ok());
  using Got = std::vector<std::vector<std::uint8_t>>;
  EXPECT_EQ(drain(*subscriber), (Got{{1}, {2}, {3}}));
}

TEST_F(Transport, OpeningChecksTypeIdentitiesBufferAndPlaces) {
  // Must outlive the loop. If the last node left, the service would go, and each case would create
  // one with its own settings instead of being checked against these.
  auto created = join(test_settings(8));
  struct Case {
    const char* what;
    void (*change)(ServiceSettings&);
    bool opens;
  };
  const Case cases[] = {
      {"same settings", [](ServiceSettings&) {}, true},
      {"fewer places", [](ServiceSettings& s) { s.max_publishers = s.max_subscribers = s.max_nodes = 2; }, true},
      {"other payload name", [](ServiceSettings& s) { s.payload_type.name = "i8"; }, false},
      {"other payload size", [](ServiceSettings& s) { s.payload_type.size = 2; }, false},
      {"other header name", [](ServiceSettings& s) { s.user_header_type.name = "other::Header"; }, false},
      {"other header size", [](ServiceSettings& s) { s.user_header_type.size = 8; }, false},
      {"other header alignment", [](ServiceSettings& s) { s.user_header_type.alignment = 8; }, false},
      {"other buffer size", [](ServiceSettings& s) { s.subscriber_buffer_size = 3; }, false},
      {"more publishers", [](ServiceSettings& s) { s.max_publishers = 9; }, false},
      {"more subscribers", [](ServiceSettings& s) { s.max_subscribers = 9; }, false},
      {"more nodes", [](ServiceSettings& s) { s.max_nodes = 9; }, false},
  };
  auto node = Node::create({prefix_});
  for (const auto& c : cases) {
    auto settings = test_settings(8);
    c.change(settings);
    // `opened` ends with each turn, so earlier cases use up no node places for later ones.
    auto opened = Service::open_or_create(*node, kService, settings);
    EXPECT_EQ(opened.ok(), c.opens) << c.what;
    if (opened.ok()) {
      // Also holds for the case that asks for 2 places: it gets the 8 of the creator.
      EXPECT_EQ(opened->settings().max_nodes, 8u) << "the creator's settings hold";
    }
  }
}

TEST_F(Transport, RefusesBadNamesAndSettings) {
  EXPECT_FALSE(Node::create({""}).ok());
  EXPECT_FALSE(Node::create({"a/b"}).ok());
  auto node = Node::create({prefix_});
  EXPECT_FALSE(Service::open_or_create(*node, "", test_settings()).ok());
  EXPECT_FALSE(Service::open_or_create(*node, kService, test_settings(33)).ok());
  // A history of 1 is refused on opening, not silently ignored.
  auto history = test_settings();
  history.history_size = 1;
  EXPECT_FALSE(Service::open_or_create(*node, kService, history).ok());
}

TEST_F(Transport, PlacesAreLimitedAndComeBackWhenReleased) {
  auto service = join(test_settings(2));
  auto p1 = service.create_publisher(growing());
  auto p2 = service.create_publisher(growing());
  ASSERT_TRUE(p1.ok() && p2.ok());
  EXPECT_FALSE(service.create_publisher(growing()).ok());
  { auto gone = std::move(*p1); }
  // `p2` still holds the other place, so this needs the one that the block above gave back. The
  // new publisher is a temporary and leaves again at once.
  EXPECT_TRUE(service.create_publisher(growing()).ok());

  auto s1 = service.create_subscriber();
  auto s2 = service.create_subscriber();
  ASSERT_TRUE(s1.ok() && s2.ok());
  EXPECT_FALSE(service.create_subscriber().ok());
  { auto gone = std::move(*s2); }
  EXPECT_TRUE(service.create_subscriber().ok());

  auto node = Node::create({prefix_});
  // `service` and `second` fill both node places although one Node object opens two of the three:
  // places are counted per opened Service.
  auto second = Service::open_or_create(*node, kService, test_settings(2));
  ASSERT_TRUE(second.ok());
  auto third = Service::open_or_create(*node, kService, test_settings(2));
  ASSERT_FALSE(third.ok());
  EXPECT_NE(third.error().message().find("node places"), std::string::npos) << third.error().message();
  { auto gone = std::move(*second); }
  EXPECT_TRUE(Service::open_or_create(*node, kService, test_settings(2)).ok());
}

TEST_F(Transport, LastNodeToLeaveRemovesEverything) {
  {
    auto first = join();
    {
      auto second = join();
      auto subscriber = second.create_subscriber();
      auto publisher = first.create_publisher(growing());
      // Sent by a port of `first` to one of `second`, and large enough to grow the segment. When
      // the block ends, both ports go and `second` leaves, while `first` must still work.
      ASSERT_TRUE(send(*publisher, pattern(70000, 1)).ok());
      EXPECT_EQ(drain(*subscriber).size(), 1u);
    }
    EXPECT_EQ(testing::shm_names_with(prefix_).size(), 1u) << "the service stays while a node is left";
    auto subscriber = first.create_subscriber();
    auto publisher = first.create_publisher(growing());
    ASSERT_TRUE(send(*publisher, {5}).ok());
    EXPECT_EQ(drain(*subscriber).size(), 1u);
  }
  EXPECT_EQ(testing::shm_names_with(prefix_), std::vector<std::string>());
  auto again = join();  // a fresh service under the same name
  EXPECT_TRUE(again.create_subscriber().ok());
}

// A segment under our name that is not ours alone must never carry our samples.
TEST_F(Transport, RefusesASegmentOfAnotherOwnerOrMode) {
  std::string name = service_resource_name(prefix_, kService);
  int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  // Set apart from `shm_open`, because `fchmod` is not subject to the umask.
  ASSERT_EQ(fchmod(fd, 0644), 0);
  auto node = Node::create({prefix_});
  auto opened = Service::open_or_create(*node, kService, test_settings());
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.error().alternate().find("mode 644"), std::string::npos) << opened.error().alternate();
  // Only root may give a file to another user, so the check of the owner runs for root alone.
  if (geteuid() == 0) {
    // Puts the mode right again, so that the owner is the only thing left to object to.
    ASSERT_EQ(fchmod(fd, 0600), 0);
    ASSERT_EQ(fchown(fd, 4242, 4242), 0);
    opened = Service::open_or_create(*node, kService, test_settings());
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().alternate(), "/dev/shm" + name + " belongs to uid 4242");
  }
  close(fd);
  EXPECT_EQ(testing::shm_names_with(prefix_).size(), 1u) << "a foreign segment is left alone";
  // The refused segment stays, so the test removes it itself; otherwise the fixture would report
  // it as left behind.
  shm_unlink(name.c_str());
}

TEST_F(Transport, ReplacesASegmentWhoseCreatorDiedBeforeFinishing) {
  std::string name = service_resource_name(prefix_, kService);
  // Two moments at which a creator may die: before it sized the segment, and after sizing but
  // before writing anything. `service` leaves at the end of each turn and removes the name, so the
  // exclusive create of the next turn succeeds.
  for (std::size_t size : {std::size_t{0}, sizeof(layout::Service)}) {
    SCOPED_TRACE(size);
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);  // no magic word: set-up never finished
    close(fd);
    auto service = join();
    auto subscriber = service.create_subscriber();
    auto publisher = service.create_publisher(growing());
    ASSERT_TRUE(send(*publisher, {1}).ok());
    EXPECT_EQ(drain(*subscriber).size(), 1u);
  }
}

TEST_F(Transport, RefusesASegmentOfAnotherLayout) {
  std::string name = service_resource_name(prefix_, kService);
  int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  // Neither empty nor of the expected size, so this is not taken for an unfinished set-up as in
  // the test before; it is refused, not replaced.
  ASSERT_EQ(ftruncate(fd, 4096), 0);
  close(fd);
  auto node = Node::create({prefix_});
  EXPECT_FALSE(Service::open_or_create(*node, kService, test_settings()).ok());
  shm_unlink(name.c_str());
}

// Entries that point anywhere but at a real chunk of a real segment are dropped; the next good one arrives.
TEST_F(Transport, DropsQueueEntriesThatPointOutsideTheirSegment) {
  auto service = join();
  auto subscriber = service.create_subscriber();
  auto publisher = service.create_publisher(growing());
  auto& shared = ServiceTesting::shared(service);
  struct Case {
    const char* what;
    void (*spoil)(layout::Entry&);
  };
  const Case cases[] = {
      {"length past the chunk", [](layout::Entry& e) { e.length = 65537; }},
      {"huge length", [](layout::Entry& e) { e.length = ~std::uint64_t{0}; }},
      {"chunk past the segment", [](layout::Entry& e) { e.chunk = layout::kMaxChunks; }},
      {"huge chunk", [](layout::Entry& e) { e.chunk = ~std::uint32_t{0}; }},
      {"unknown segment", [](layout::Entry& e) { e.epoch = 12345; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(send(*publisher, {7, 7}).ok());
    auto& queue = shared.queues[0][0];
    ASSERT_EQ(queue.count, 1u);
    // Keeps a good copy in the second slot and spoils the first. Sequence number 0 makes the
    // spoiled entry the oldest, so the subscriber meets it first and must get past it to deliver
    // {7, 7}.
    queue.entries[1] = queue.entries[0];
    c.spoil(queue.entries[0]);
    queue.entries[0].seq = 0;
    queue.count = 2;
    using Got = std::vector<std::vector<std::uint8_t>>;
    EXPECT_EQ(drain(*subscriber), (Got{{7, 7}}));
  }
}

TEST_F(Transport, GarbageInSharedRecordsIsSurvived) {
  check_clean_ = false;  // garbage may well have cost us our own places
  auto service = join();
  auto subscriber = service.create_subscriber();
  auto publisher = service.create_publisher(growing());
  auto& shared = ServiceTesting::shared(service);
  std::mt19937_64 random(11);
  auto scribble = [&](void* where, std::size_t size) {
    auto* bytes = static_cast<std::uint8_t*>(where);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(random());
  };
  // Each round sends, overwrites one kind of record, then receives and creates a subscriber, so
  // all of these meet the garbage. Results may be failures, because a port can lose its place; the
  // test asks only that nothing crashes and that no payload is longer than a slice.
  for (int round = 0; round < 200; ++round) {
    (void)send(*publisher, pattern(random() % 100, round));
    switch (round % 4) {
      case 0: scribble(&shared.queues[0][0], sizeof(layout::Queue)); break;
      case 1: scribble(&shared.queues[round % 32][0].entries[0], sizeof(layout::Entry)); break;
      case 2: scribble(&shared.publishers[round % 32], sizeof(layout::PublisherRecord)); break;
      case 3: scribble(&shared.nodes[round % 32], sizeof(layout::NodeRecord)); break;
    }
    // A random 32-bit count is nearly always far out of range. Values from 0 to 3, around the
    // queue size of two, also let the garbage entries themselves be read.
    if (round % 3 == 0) shared.queues[0][0].count = static_cast<std::uint32_t>(random() % 4);
    auto sample = subscriber->receive();
    if (sample.ok() && *sample) {
      EXPECT_LE((*sample)->payload().size(), 65536u);
    }
    (void)service.create_subscriber();
  }
  testing::remove_shm_with(prefix_);
}

TEST_F(Transport, APortWhosePlaceWasTakenBackStopsWorking) {
  check_clean_ = false;
  auto service = join();
  auto subscriber = service.create_subscriber();
  auto publisher = service.create_publisher(growing());
  auto& shared = ServiceTesting::shared(service);
  // A place taken back and given out again has another generation. Changing it under both ports
  // imitates that without a second process.
  shared.subscribers[0].generation += 100;
  shared.publishers[0].port.generation += 100;
  EXPECT_FALSE(subscriber->receive().ok());
  // Asked after the failed receive, since a port learns of its loss when it next uses its place.
  EXPECT_TRUE(subscriber->removed());
  EXPECT_FALSE(send(*publisher, {1}).ok());
  EXPECT_TRUE(publisher->removed());
}

}  // namespace
}  // namespace velmor::misc::ipc::transport
