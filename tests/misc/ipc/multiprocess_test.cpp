// Several real processes on one service: delivery, and processes that die at the worst moment.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "misc/ipc/channel.hpp"
#include "misc/ipc/transport.hpp"
#include "misc/ipc/transport_testing.hpp"
#include "string_codec.hpp"
#include "support.hpp"

namespace velmor::misc::ipc {
namespace {

using namespace std::chrono_literals;
using testing::fork_child;
using testing::hear;
using testing::kill_child;
using testing::Pipe;
using testing::publish_text;
using testing::ShmTest;
using testing::wait_child;

class MultiProcess : public ShmTest {
protected:
  // Forked children inherit this copy, so parent and children meet under the same prefix and
  // service name without passing anything between them.
  ChannelConfig config_ = testing::test_channel(prefix_);
};

// A sample reaches only subscribers that exist when it is sent, so the two pipes order the
// exchange. The child reports `ready` once it has joined, and the parent publishes after that. The
// child waits for `go`, which the parent sends after its own join; without it "from child" could
// go out before anybody listens.
TEST_F(MultiProcess, ProcessesHearEachOtherButNotThemselves) {
  Pipe ready, go;
  pid_t child = fork_child([&] {
    auto port = ChannelPort::join(config_);
    if (!port) return 10;
    ready.send();
    if (!go.receive()) return 11;
    if (!publish_text(*port, "from child")) return 12;
    auto heard = hear(*port);
    return heard && heard->text == "from parent" && heard->sender == static_cast<std::uint32_t>(getppid()) ? 0 : 13;
  });
  auto port = ChannelPort::join(config_);
  ASSERT_TRUE(port.ok()) << port.error().alternate();
  ASSERT_TRUE(ready.receive());
  ASSERT_TRUE(publish_text(*port, "from parent"));
  go.send();
  auto heard = hear(*port);
  ASSERT_TRUE(heard);
  EXPECT_EQ(heard->text, "from child");
  EXPECT_EQ(heard->sender, static_cast<std::uint32_t>(child));
  EXPECT_EQ(wait_child(child), 0);
}

// Room for exactly two nodes, one publisher and one subscriber. A child that joins and creates
// both ports leaves the parent a node place and nothing else, so each refusal in the test can be
// traced to the child.
transport::ServiceSettings two_places() {
  auto settings = channel_service_settings();
  settings.max_nodes = 2;
  settings.max_publishers = 1;
  settings.max_subscribers = 1;
  return settings;
}

TEST_F(MultiProcess, AKilledProcessGivesBackItsPlacesAndSegments) {
  Pipe ready;
  pid_t child = fork_child([&] {
    auto node = transport::Node::create({prefix_});
    auto service = transport::Service::open_or_create(*node, config_.service, two_places());
    if (!service) return 10;
    auto subscriber = service->create_subscriber();
    auto publisher = service->create_publisher(channel_publisher_options());
    if (!subscriber || !publisher) return 11;
    auto sample = publisher->loan(100000);  // grows the data segment
    if (!sample || !publisher->send(std::move(*sample))) return 12;
    // Sent last, when the child holds its node, both ports and a data segment. `pause` then keeps
    // them held until SIGKILL, which runs no destructor: the child gives nothing back itself.
    ready.send();
    pause();
    return 0;
  });
  ASSERT_TRUE(ready.receive());
  auto node = transport::Node::create({prefix_});
  auto service = transport::Service::open_or_create(*node, config_.service, two_places());
  ASSERT_TRUE(service.ok()) << service.error().alternate();
  EXPECT_FALSE(service->create_publisher(channel_publisher_options()).ok()) << "the child holds the place";
  EXPECT_FALSE(service->create_subscriber().ok());
  // The child's node and the parent's `service` make two, so a third open finds no place.
  EXPECT_FALSE(transport::Service::open_or_create(*node, config_.service, two_places()).ok());
  auto names = testing::shm_names_with(prefix_);
  ASSERT_EQ(names.size(), 2u);  // the service and the child's data segment
  // Directory order is unspecified, so the data segment is told by the "_p" in its name. The
  // parent has no data segment yet, as its publisher was refused.
  std::string child_segment = names[0].find("_p") != std::string::npos ? names[0] : names[1];

  EXPECT_EQ(kill_child(child), -SIGKILL);
  // No background process cleans up, and the only publisher place was the child's. This succeeds
  // only if the dead process's place is taken back in the course of our own calls.
  auto publisher = service->create_publisher(channel_publisher_options());
  auto subscriber = service->create_subscriber();
  EXPECT_TRUE(publisher.ok() && subscriber.ok());
  EXPECT_TRUE(transport::Service::open_or_create(*node, config_.service, two_places()).ok());
  names = testing::shm_names_with(prefix_);
  // Looks for the child's segment by name instead of counting, because the parent's new publisher
  // may own a segment by now.
  EXPECT_EQ(std::count(names.begin(), names.end(), child_segment), 0) << "the dead child's data segment is removed";
}

TEST_F(MultiProcess, AProcessKilledWhileHoldingTheLockLeavesTheServiceUsable) {
  Pipe ready;
  pid_t child = fork_child([&] {
    auto node = transport::Node::create({prefix_});
    auto service = transport::Service::open_or_create(*node, config_.service, channel_service_settings());
    // The lock is taken and never released, so the kill below strikes while the child still holds
    // it.
    if (!service || !transport::ServiceTesting::lock(*service)) return 10;
    ready.send();
    pause();
    return 0;
  });
  ASSERT_TRUE(ready.receive());
  transport::Config impatient{prefix_, 100ms};
  auto node = transport::Node::create(impatient);
  // Joining needs the lock too, so it waits out the holder: the child is stuck, not dead.
  EXPECT_FALSE(transport::Service::open_or_create(*node, config_.service, channel_service_settings()).ok());

  EXPECT_EQ(kill_child(child), -SIGKILL);
  auto service = transport::Service::open_or_create(*node, config_.service, channel_service_settings());
  ASSERT_TRUE(service.ok()) << service.error().alternate();
  auto subscriber = service->create_subscriber();
  auto publisher = service->create_publisher(channel_publisher_options());
  ASSERT_TRUE(subscriber.ok() && publisher.ok());
  // A successful join shows only that the lock was recovered. Sending and receiving one sample
  // also uses the queue and the data segment.
  auto sample = publisher->loan(3);
  ASSERT_TRUE(sample.ok());
  ASSERT_TRUE(publisher->send(std::move(*sample)).ok());
  auto received = subscriber->receive();
  ASSERT_TRUE(received.ok());
  EXPECT_TRUE(received->has_value());
  // Only our own `service` should be active. A count of 2 would mean that the killed child still
  // occupies a node place.
  std::uint32_t nodes = 0;
  for (const auto& n : transport::ServiceTesting::shared(*service).nodes) nodes += n.state == layout::kActive;
  EXPECT_EQ(nodes, 1u) << "the dead holder's node place is free again";
}

TEST_F(MultiProcess, StuckLockHolderMakesOperationsGiveUpNotHang) {
  // Node, service and ports must exist before the child takes the lock, since joining needs that
  // lock too. The 100 ms given here keep the calls below short while the child holds on.
  auto node = transport::Node::create({prefix_, 100ms});
  auto service = transport::Service::open_or_create(*node, config_.service, channel_service_settings());
  ASSERT_TRUE(service.ok());
  auto subscriber = service->create_subscriber();
  auto publisher = service->create_publisher(channel_publisher_options());
  Pipe ready, done;
  pid_t child = fork_child([&] {
    auto other = transport::Node::create({prefix_});
    auto joined = transport::Service::open_or_create(*other, config_.service, channel_service_settings());
    if (!joined || !transport::ServiceTesting::lock(*joined)) return 10;
    ready.send();
    done.receive();
    transport::ServiceTesting::unlock(*joined);
    return 0;
  });
  ASSERT_TRUE(ready.receive());
  // The two sides treat a busy lock differently: `receive` reports success with no sample, `loan`
  // reports an error. Neither breaks its port, as the second loan and send on the same publisher
  // show.
  auto received = subscriber->receive();
  ASSERT_TRUE(received.ok()) << "a busy lock is no failure of the subscriber";
  EXPECT_FALSE(received->has_value());
  auto sample = publisher->loan(1);
  EXPECT_FALSE(sample.ok()) << "the sample is dropped, the sender does not wait";
  done.send();
  EXPECT_EQ(wait_child(child), 0);
  sample = publisher->loan(1);
  ASSERT_TRUE(sample.ok());
  EXPECT_TRUE(publisher->send(std::move(*sample)).ok());
}

TEST_F(MultiProcess, AThirtyThirdProcessCannotJoinUntilAPlaceIsFree) {
  Pipe ready, release;
  std::vector<pid_t> children;
  for (int i = 0; i < 32; ++i) {
    children.push_back(fork_child([&] {
      // A reader sees end of file only when every copy of the write end is closed. Each child
      // inherits a copy and must drop it, or the parent's `close_write` would wake nobody and the
      // children would sit out their 60 s.
      release.close_write();
      {
        auto port = ChannelPort::join(config_);
        ready.send(port ? 'y' : 'n');
        if (!port) return 10;
        release.receive(60s);  // returns when the parent closes its end
      }
      return 0;
    }));
  }
  release.close_read();
  // The answers come in the order in which the children join, so `i` counts answers and does not
  // identify a process.
  for (int i = 0; i < 32; ++i) ASSERT_EQ(ready.receive(), 'y') << "child " << i;

  auto refused = ChannelPort::join(config_);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().alternate().find("node places"), std::string::npos) << refused.error().alternate();

  // Created after the last fork, so no child is forked while the endpoint's channel thread runs.
  Endpoint<std::string> endpoint(testing::string_codec(), config_);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(endpoint.recv());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms) << "the ended channel's wait ends at once";
  EXPECT_TRUE(endpoint.ended());
  EXPECT_NE(endpoint.failure().value_or(Error()).alternate().find("node places"), std::string::npos);
  endpoint.request(0, "dropped");

  EXPECT_EQ(kill_child(children.back()), -SIGKILL);
  children.pop_back();
  auto joined = ChannelPort::join(config_);
  EXPECT_TRUE(joined.ok()) << "the killed process's place was taken back";

  // Closes the last write end: the 31 remaining children read end of file, leave their ports and
  // exit with 0.
  release.close_write();
  for (pid_t child : children) EXPECT_EQ(wait_child(child), 0);
}

}  // namespace
}  // namespace velmor::misc::ipc
