// The client through a real channel against a scripted instance in another process: this test binary started
// again with a filter that selects the fake instance's test, which does nothing without its environment.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ctl/client.hpp"
#include "ctl/endpoint.hpp"
#include "ctl_testing.hpp"
#include "misc/ipc/endpoint.hpp"

namespace velmor::ctl {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kPrefixVariable = "VELMOR_CTL_FAKE_PREFIX";
constexpr const char* kFakeTest = "CtlFakeInstance.AnswersFixedReplies";
constexpr std::uint64_t kQuitTab = 999;

misc::ipc::ChannelConfig channel_config(const std::string& prefix) {
  misc::ipc::ChannelConfig config;
  config.prefix = prefix;
  config.service = "velmor/broadcast/ctl-client-test";
  return config;
}

// Fixed replies, as a viewer would give them, after traffic that must not end a client's wait: one message
// at a time, spaced so that the subscriber's two-sample buffer never drops one.
void answer(misc::ipc::Endpoint<CtlMessage>& endpoint, const CtlMessage& request, Pid own) {
  auto send_spaced = [&](std::initializer_list<CtlMessage> messages) {
    for (const auto& m : messages) {
      endpoint.send(m);
      std::this_thread::sleep_for(250ms);
    }
  };
  std::visit(
      [&](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, PsRequest>) {
          endpoint.send(PsReply{own});
        } else if constexpr (std::is_same_v<R, TabsRequest>) {
          ViewInfo view{{{"a", engine::TypeId::Int64}}, 0, 2, {"Table", "t"}};
          send_spaced({TabsReply{own + 1, {}, 9}, SchemaReply{own, {}}, TabsReply{own, {TabInfo{{view}}}, 0}});
        } else if constexpr (std::is_same_v<R, ExportRequest>) {
          endpoint.send(ExportReply{own, std::visit([](const auto& s) { return s.path; }, r.spec)});
        } else if constexpr (std::is_same_v<R, RowsRequest>) {
          endpoint.send(RowsReply{own, RowsPage{r.offset.value_or(0), 2, R"([{"b":1,"a":2}])"}});
        } else if constexpr (std::is_same_v<R, SchemaRequest>) {
          // Traffic for a while, never the answer.
          for (int i = 0; i < 6; ++i) send_spaced({PsReply{own}});
        }
      },
      request);
}

TEST(CtlFakeInstance, AnswersFixedReplies) {
  const char* prefix = std::getenv(kPrefixVariable);
  if (!prefix) GTEST_SKIP() << "runs only as the instance of CtlClientProcess tests";
  misc::ipc::Endpoint<CtlMessage> endpoint(ctl_codec(), channel_config(prefix));
  const Pid own = static_cast<Pid>(getpid());
  auto deadline = Clock::now() + 60s;
  while (Clock::now() < deadline) {
    auto message = endpoint.recv(100ms);
    if (!message || !is_addressed_to(*message, own)) continue;
    if (auto* quit = std::get_if<RmTabRequest>(&*message); quit && quit->tab_idx == kQuitTab) return;
    answer(endpoint, *message, own);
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
      _exit(127);
    }
    ASSERT_GT(fake_, 0);
    endpoint_.emplace(ctl_codec(), channel_config(prefix_));
    target_ = static_cast<Pid>(fake_);
    // Nothing published before the instance has joined reaches it: ask until it answers, then let the
    // answers to the extra questions pass.
    bool joined = false;
    for (int i = 0; i < 100 && !joined; ++i) {
      endpoint_->send(PsRequest{});
      while (auto m = endpoint_->recv(200ms)) joined = joined || *m == CtlMessage{PsReply{target_}};
    }
    ASSERT_TRUE(joined) << "the fake instance never answered";
    while (endpoint_->recv(400ms)) {
    }
  }

  void TearDown() override {
    if (fake_ <= 0 || !endpoint_) return;
    endpoint_->send(RmTabRequest{target_, kQuitTab});
    int status = -1;
    EXPECT_EQ(waitpid(fake_, &status, 0), fake_);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the fake instance failed, status " << status;
    endpoint_->stop(2s);
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ignored))
      if (entry.path().filename().string().rfind(prefix_, 0) == 0) std::filesystem::remove(entry.path(), ignored);
  }

  CtlChannel channel() {
    return {[this](CtlMessage m) { endpoint_->send(std::move(m)); }, [this] { return endpoint_->recv(); }};
  }

  std::string prefix_ = "vcc" + std::to_string(getpid()) + "_";
  std::optional<misc::ipc::Endpoint<CtlMessage>> endpoint_;
  pid_t fake_ = -1;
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

TEST_F(CtlClientProcess, TrafficWithoutTheAnswerKeepsTheClientWaitingUntilTwoQuietSeconds) {
  auto start = Clock::now();
  auto output = ctl_command_output(command::Schema{target_}, channel());
  auto waited = Clock::now() - start;
  ASSERT_FALSE(output.ok());
  EXPECT_EQ(output.error().alternate(), "No reply received from " + std::to_string(target_) + " within 2 seconds");
  EXPECT_GE(waited, 3s) << "about 1.5 s of traffic, then a whole quiet wait";
}

TEST_F(CtlClientProcess, NobodyAnswersAnotherProcessId) {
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
