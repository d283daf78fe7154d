#pragma once
// Pieces shared by the request server's tests: an App on small frames, the reply of a request, and a scratch
// folder for imported and exported files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "app/app.hpp"
#include "app/app_test_support.hpp"
#include "app/ctl_server/request_server.hpp"
#include "support/frames.hpp"
#include "support/posted_actions.hpp"

namespace velmor::testing_support {

inline constexpr ctl::Pid own_pid = 4242;

// The reply of kind R to a request addressed to this server; a failed test when none or another kind comes.
template <typename R>
R reply_to(ctl::CtlMessage request, const TabsState& state) {
  std::optional<ctl::CtlMessage> reply = handle_ctl_request(std::move(request), state, own_pid);
  EXPECT_TRUE(reply.has_value());
  if (!reply) return R{};
  EXPECT_TRUE(std::holds_alternative<R>(*reply)) << "reply index " << reply->index();
  return std::holds_alternative<R>(*reply) ? std::get<R>(std::move(*reply)) : R{};
}

template <typename T>
std::string failure_text(const ctl::Outcome<T>& outcome) {
  return std::holds_alternative<ctl::Failure>(outcome) ? std::get<ctl::Failure>(outcome).message : "<success>";
}

// Tabs on frames built from SQL, each named by its statement.
inline App app_on(std::initializer_list<std::string> statements) {
  App app;
  for (const auto& sql : statements) app.tabs.push_back(new_tab(sql_frame(sql), {StepKind::Table, sql}));
  return app;
}

class ScratchFolder : public ::testing::Test {
protected:
  void SetUp() override {
    drain_queue();
    char pattern[] = "/tmp/velmor-ctl-server-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    drain_queue();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(folder_ / name, std::ios::binary) << text;
    return path(name);
  }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path folder_;
};

}  // namespace velmor::testing_support
