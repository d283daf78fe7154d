// Control messages through a real channel between two processes. The peer is this test binary started
// again with a filter that selects the peer's test, so that it begins as a fresh process; without the
// environment variable below that test does nothing.

#include "ctl/endpoint.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "ctl_testing.hpp"

namespace velmor::ctl {
namespace {

using namespace std::chrono_literals;
using engine::DataType;
using engine::TypeId;
using engine::Value;

// Does two jobs: its presence marks a run as the peer, and its value is the shared-memory prefix
// both processes must use to meet.
constexpr const char* kPrefixVariable = "VELMOR_CTL_TEST_PREFIX";
// Has to match the suite and test name of the peer's TEST below; after a rename of one alone the
// filter would select nothing and no one would answer.
constexpr const char* kPeerTest = "CtlEndpointPeer.AnswersUntilTold";

misc::ipc::ChannelConfig test_channel(const std::string& prefix) {
  misc::ipc::ChannelConfig config;
  config.prefix = prefix;
  config.service = "velmor/broadcast/ctl-test";
  return config;
}

// Directory entries lack the leading slash that shm_unlink expects, so it is added. rfind with
// position 0 matches only names that begin with the prefix.
void remove_shm_with(const std::string& prefix) {
  if (DIR* dir = opendir("/dev/shm")) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.rfind(prefix, 0) == 0) shm_unlink(("/" + name).c_str());
    }
    closedir(dir);
  }
}

// A reply that needs the channel's repair (a table name that is not UTF-8) and carries an enum type.
SchemaReply schema_of(Pid pid) {
  auto grades = DataType::enumeration({"low", "high"});
  sql::TableInfo info;
  info.origin = readers::origin::Url{"https://example.com/g.csv"};
  info.height = 2;
  info.width = 1;
  info.schema.insert("grade", {grades, 16, 0, Value(grades, std::uint64_t{0}), Value(grades, std::uint64_t{1})});
  SchemaReply reply{pid, {}};
  // The byte 0xFF cannot occur in UTF-8, so this name forces the repair; the asker expects EF BF
  // BD, the encoding of U+FFFD, in its place.
  reply.schema.insert("g\xFF", info);
  return reply;
}

// One JSON array with one string: 200000 characters plus four of punctuation, 200004 bytes.
std::string big_rows() { return "[\"" + std::string(200000, 'r') + "\"]"; }

TEST(CtlEndpointPeer, AnswersUntilTold) {
  const char* prefix = std::getenv(kPrefixVariable);
  if (!prefix) GTEST_SKIP() << "runs only as the peer of CtlEndpoint tests";
  auto config = test_channel(prefix);
  config.role = misc::ipc::ChannelRole::server;
  // Must come before the loop: polling and replying take no endpoint argument and work on the one
  // set up here.
  ctl_endpoint(config);
  const Pid own = static_cast<Pid>(getpid());
  // Ends the peer if the parent dies or its stop message is lost.
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto item = poll_ctl_message();
    if (!item || !item->message) {
      std::this_thread::sleep_for(10ms);
      continue;
    }
    const CtlMessage& message = *item->message;
    ASSERT_FALSE(std::holds_alternative<SchemaReply>(message)) << "our own replies never come back";
    // The channel is a broadcast, so requests meant for another process can arrive too.
    if (!is_addressed_to(message, own)) continue;
    if (std::holds_alternative<SchemaRequest>(message)) send_ctl_reply(item->header, schema_of(own));
    if (std::holds_alternative<RowsRequest>(message))
      send_ctl_reply(item->header, RowsReply{own, RowsPage{0, 1, big_rows()}});
    // Serves as the stop signal and gets no reply. Returning here passes the test, so the process
    // exits with 0, which the parent checks.
    if (std::holds_alternative<TabsRequest>(message)) return;
  }
  FAIL() << "never told to stop";
}

// Sends the request until its reply comes: the peer hears nothing published before it has joined.
std::optional<CtlMessage> ask(const CtlMessage& request) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    // The request must carry a pid, since the result of message_pid is dereferenced. The number
    // returned ties replies to this attempt.
    std::uint64_t number = send_ctl_request(*message_pid(request), request);
    // The two seconds start afresh for each receive, so unrelated messages prolong an attempt and
    // silence ends it. Eight silent attempts take about 16 seconds.
    while (auto reply = recv_ctl_message(std::chrono::steady_clock::now() + 2s))
      if (reply->message && reply->header.request == number && is_reply_to(*reply->message, request))
        return reply->message;
  }
  return std::nullopt;
}

TEST(CtlEndpoint, RequestsAndRepliesBetweenTwoProcesses) {
  // The pid keeps test runs at the same time out of each other's segments.
  const std::string prefix = "vct" + std::to_string(getpid()) + "_";
  pid_t peer = fork();
  // Only the child sees the variable. exec keeps the pid, so the peer's getpid() equals peer here.
  // _exit leaves without running the parent's exit handlers in the copy, and 127 shows up as a
  // failed peer.
  if (peer == 0) {
    setenv(kPrefixVariable, prefix.c_str(), 1);
    std::string filter = std::string("--gtest_filter=") + kPeerTest;
    execl("/proc/self/exe", "ctl_tests", filter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(peer, 0);
  // Opened after the fork, so the child does not inherit a live endpoint.
  auto& endpoint = ctl_endpoint(test_channel(prefix));
  const Pid target = static_cast<Pid>(peer);

  auto schema = ask(SchemaRequest{target});
  ASSERT_TRUE(schema) << "no schema reply";
  const auto& tables = std::get<SchemaReply>(*schema).schema;
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables.at_position(0).first, "g\xEF\xBF\xBD") << "the reply went out repaired";
  EXPECT_EQ(tables.at_position(0).second, schema_of(target).schema.at_position(0).second);

  auto rows = ask(RowsRequest{target, std::nullopt, std::nullopt});
  ASSERT_TRUE(rows) << "no rows reply";
  EXPECT_EQ(std::get<RowsReply>(*rows).result, (Outcome<RowsPage>(RowsPage{0, 1, big_rows()})))
      << "a reply beyond 65536 bytes arrives whole";

  // Sent once without a retry: the peer has answered already, so it has joined.
  send_ctl_request(target, TabsRequest{target});
  int status = -1;
  ASSERT_EQ(waitpid(peer, &status, 0), peer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the peer failed, status " << status;
  endpoint.stop(2s);
  // The deadline is two seconds away but the answer must come within one, which tells an ended
  // channel from a receive that merely timed out.
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(recv_ctl_message(start + 2s)) << "an ended channel answers at once";
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  remove_shm_with(prefix);
}

}  // namespace
}  // namespace velmor::ctl
