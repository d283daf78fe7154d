// The client through a real channel against a scripted instance in another process: this test binary started
// again with a filter that selects the fake instance's test, which does nothing without its environment.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "ctl/client.hpp"
#include "ctl/endpoint.hpp"
#include "ctl_testing.hpp"
#include "misc/ipc/endpoint.hpp"

namespace velmor::ctl {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Carries the channel prefix to the child process. When it is unset, the fake instance's test
// skips itself, as in an ordinary run of the whole binary.
constexpr const char* kPrefixVariable = "VELMOR_CTL_FAKE_PREFIX";
// Must match the suite and name of the TEST below, or the child's filter selects nothing and SetUp
// never gets an answer.
constexpr const char* kFakeTest = "CtlFakeInstance.AnswersFixedReplies";
// A request to remove this tab tells the fake instance to stop, so no test can use the index for
// anything else.
constexpr std::uint64_t kQuitTab = 999;

// Both processes build their configuration here, because they meet only if prefix and service
// agree. The instance then changes the role to server.
misc::ipc::ChannelConfig channel_config(const std::string& prefix) {
  misc::ipc::ChannelConfig config;
  config.prefix = prefix;
  config.service = "velmor/broadcast/ctl-client-test";
  return config;
}

// Fixed replies, as a viewer would give them, after traffic that must not end a client's wait: one message
// at a time, spaced so that the client has read each before the next. A schema request is left unanswered for
// 1.5 s, during which the endpoint sends its working signs.
struct FakeInstance {
  CtlEndpoint& endpoint;
  Pid own;
  // The header of the unanswered schema request and the time its answer is due. The header has to
  // be kept, since a reply is sent against it.
  std::optional<std::pair<misc::ipc::Header, std::chrono::steady_clock::time_point>> slow;

  void answer(const misc::ipc::Header& header, const CtlMessage& request) {
    auto send_spaced = [&](std::initializer_list<CtlMessage> messages) {
      for (const auto& m : messages) {
        endpoint.reply(header, m);
        std::this_thread::sleep_for(250ms);
      }
    };
    std::visit(
        [&](const auto& r) {
          using R = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<R, PsRequest>) {
            endpoint.reply(header, PsReply{own});
          } else if constexpr (std::is_same_v<R, TabsRequest>) {
            ViewInfo view{{{"a", engine::TypeId::Int64}}, 0, 2, {"Table", "t"}};
            // Only the third message is the answer. The first names another process and the second
            // is of another kind; the 9 in the first would show up as "selected" if the client
            // took it.
            send_spaced({TabsReply{own + 1, {}, 9}, SchemaReply{own, {}}, TabsReply{own, {TabInfo{{view}}}, 0}});
          } else if constexpr (std::is_same_v<R, ExportRequest>) {
            endpoint.reply(header, ExportReply{own, std::visit([](const auto& s) { return s.path; }, r.spec)});
          } else if constexpr (std::is_same_v<R, RowsRequest>) {
            // The requested offset is sent back, and "b" stands before "a" so that the client's
            // sorting of the keys can be seen.
            endpoint.reply(header, RowsReply{own, RowsPage{r.offset.value_or(0), 2, R"([{"b":1,"a":2}])"}});
          } else if constexpr (std::is_same_v<R, SchemaRequest>) {
            // Only noted here and not slept through, so the receive loop goes on running until
            // finish_slow_work finds the time has come.
            slow.emplace(header, std::chrono::steady_clock::now() + 1500ms);
          } else {
            endpoint.reply(header, std::nullopt);
          }
        },
        request);
  }

  // Called once per turn of the receive loop, whose wait is at most 100 ms, so the request is
  // closed soon after it falls due. The reply holds no message, which leaves the client without an
  // answer to print.
  void finish_slow_work() {
    if (slow && std::chrono::steady_clock::now() >= slow->second) {
      endpoint.reply(slow->first, std::nullopt);
      slow.reset();
    }
  }
};

TEST(CtlFakeInstance, AnswersFixedReplies) {
  const char* prefix = std::getenv(kPrefixVariable);
  if (!prefix) GTEST_SKIP() << "runs only as the instance of CtlClientProcess tests";
  auto config = channel_config(prefix);
  config.role = misc::ipc::ChannelRole::server;
  CtlEndpoint endpoint(ctl_codec(), config);
  FakeInstance fake{endpoint, static_cast<Pid>(getpid()), std::nullopt};
  // Ends the child even if the parent dies before it can send the quit request.
  auto deadline = Clock::now() + 60s;
  while (Clock::now() < deadline) {
    fake.finish_slow_work();
    auto item = endpoint.recv(100ms);
    if (!item || !item->message || !is_addressed_to(*item->message, fake.own)) continue;
    // Checked before answer(), so the quit request gets no reply. Returning passes the test, which
    // gives the exit status 0 that TearDown expects.
    if (auto* quit = std::get_if<RmTabRequest>(&*item->message); quit && quit->tab_idx == kQuitTab) return;
    fake.answer(item->header, *item->message);
  }
  FAIL() << "never told to stop";
}

class CtlClientProcess : public ::testing::Test {
protected:
  void SetUp() override {
    // Forked before our channel thread exists, so the child is free to set its environment.
    fake_ = fork();
    if (fake_ == 0) {
      setenv(kPrefixVariable, prefix_.c_str(), 1);
      std::string filter = std::string("--gtest_filter=") + kFakeTest;
      execl("/proc/self/exe", "ctl_tests", filter.c_str(), static_cast<char*>(nullptr));
      // Reached only if exec failed. _exit skips the exit handlers inherited from the parent, and
      // 127 makes TearDown report the failure.
      _exit(127);
    }
    ASSERT_GT(fake_, 0);
    endpoint_.emplace(ctl_codec(), channel_config(prefix_));
    target_ = static_cast<Pid>(fake_);
    // Nothing published before the instance has joined reaches it: ask until it answers, then let the
    // answers to the extra questions pass.
    bool joined = false;
    for (int i = 0; i < 100 && !joined; ++i) {
      // Target 0 asks every instance. The inner loop reads on until 200 ms pass in silence, even
      // after the right reply has come.
      endpoint_->request(0, PsRequest{});
      while (auto m = endpoint_->recv(200ms)) joined = joined || m->message == CtlMessage{PsReply{target_}};
    }
    ASSERT_TRUE(joined) << "the fake instance never answered";
    while (endpoint_->recv(400ms)) {
    }
  }

  void TearDown() override {
    // Without a child, waitpid would be called with -1, which waits for any child at all.
    if (fake_ <= 0 || !endpoint_) return;
    endpoint_->request(target_, RmTabRequest{target_, kQuitTab});
    int status = -1;
    EXPECT_EQ(waitpid(fake_, &status, 0), fake_);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the fake instance failed, status " << status;
    endpoint_->stop(2s);
    std::error_code ignored;
    // The error code overloads keep a missing directory or an already removed file from failing
    // the test. The underscore at the end of the prefix keeps "vcc12_" from matching the files of
    // process 123.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ignored))
      if (entry.path().filename().string().rfind(prefix_, 0) == 0) std::filesystem::remove(entry.path(), ignored);
  }

  // The functions capture the fixture, so the channel must not outlive it. The first one reports
  // success outright because SetUp has already joined.
  CtlChannel channel() {
    return {[] { return ok_status(); },
            [this](Pid target, CtlMessage m) { return endpoint_->request(target, std::move(m)); },
            [this](Clock::time_point deadline) { return endpoint_->recv_until(deadline); },
            [this] { return endpoint_->failure(); }};
  }

  std::string prefix_ = "vcc" + std::to_string(getpid()) + "_";
  std::optional<CtlEndpoint> endpoint_;
  pid_t fake_ = -1;
  // Known from fork alone: exec keeps the process id, so the fake instance's getpid() gives the
  // same number.
  Pid target_ = 0;
};

TEST_F(CtlClientProcess, TabsPassesOverOtherRepliesAndPrintsTheTargets) {
  auto output = ctl_command_output(command::Tabs{target_}, channel());
  ASSERT_TRUE(output.ok()) << output.error().alternate();
  EXPECT_EQ(*output, R"({
  "tabs": [
    {
      "table_stack": [
        {
          "schema": [
            {
              "name": "a",
              "dtype": "Int64"
            }
          ],
          "offset": 0,
          "rendered_rows": 2,
          "description": {
            "key": "Table",
            "val": "t"
          }
        }
      ]
    }
  ],
  "selected": 0
}
)");
}

// Ps cannot know how many instances will answer, so it ends only when a whole wait stays empty.
// That takes at least the 2 s checked below, even with the reply already in.
TEST_F(CtlClientProcess, PsListsTheInstanceAfterOneEmptyWait) {
  auto start = Clock::now();
  auto output = ctl_command_output(command::Ps{}, channel());
  ASSERT_TRUE(output.ok());
  EXPECT_EQ(*output, "[\n  " + std::to_string(target_) + "\n]\n");
  EXPECT_GE(Clock::now() - start, 2s);
}

TEST_F(CtlClientProcess, ExportSendsTheAbsolutePathAndRowsSortTheirKeys) {
  auto output = ctl_command_output(command::Export{export_format::Csv{{target_, "out.csv"}}}, channel());
  ASSERT_TRUE(output.ok()) << output.error().alternate();
  EXPECT_EQ(*output, "{\n  \"path\": \"" + (std::filesystem::current_path() / "out.csv").string() + "\"\n}\n");
  output = ctl_command_output(command::Rows{target_, 1, std::nullopt}, channel());
  ASSERT_TRUE(output.ok()) << output.error().alternate();
  EXPECT_EQ(
      *output,
      "{\n  \"offset\": 1,\n  \"rows\": [\n    {\n      \"a\": 2,\n      \"b\": 1\n    }\n  ],\n  \"total\": 2\n}\n");
}

// The signs last about 1.5 s and the quiet wait another 2 s, so roughly 3.5 s are expected between
// the two bounds.
TEST_F(CtlClientProcess, WorkingSignsKeepTheClientWaitingUntilTwoQuietSeconds) {
  auto start = Clock::now();
  auto output = ctl_command_output(command::Schema{target_}, channel());
  auto waited = Clock::now() - start;
  ASSERT_FALSE(output.ok());
  EXPECT_EQ(output.error().alternate(), "No reply received from " + std::to_string(target_) + " within 2 seconds");
  EXPECT_GE(waited, 3s) << "1.5 s of working signs, then a whole quiet wait";
  EXPECT_LT(waited, 5s);
}

TEST_F(CtlClientProcess, NobodyAnswersAnotherProcessId) {
  // The fake instance receives this request too but skips it in is_addressed_to, so the client
  // sees neither a reply nor a working sign.
  const Pid nobody = target_ + 1;
  auto start = Clock::now();
  auto output = ctl_command_output(command::RowSelect{nobody, 0}, channel());
  auto waited = Clock::now() - start;
  ASSERT_FALSE(output.ok());
  EXPECT_EQ(output.error().message(), "No reply received from " + std::to_string(nobody) + " within 2 seconds");
  EXPECT_GE(waited, 2s);
  EXPECT_LT(waited, 4s);
}

}  // namespace
}  // namespace velmor::ctl
