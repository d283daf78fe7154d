/*
 * Asks `process_alive` about the running test itself, about its id with a wrong start time, about
 * a child that has exited, before and after it is reaped, and about ids 0 and 0xFFFFFFFF.
 */
#include "misc/ipc/process.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmor::misc::ipc {
namespace {

TEST(ProcessAlive, TellsARunningProcessFromOneThatIsGoneOrWasReplaced) {
  auto me = current_process();
  EXPECT_TRUE(process_alive(me));
  EXPECT_NE(me.start_time, 0u);
  EXPECT_FALSE(process_alive({me.pid, me.start_time + 1})) << "the same id given to a later process";

  pid_t child = fork();
  if (child == 0) _exit(0);
  siginfo_t info{};
  // Until it is reaped the child keeps its id, so no new process can take it before the check.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);  // leaves a zombie
  ProcessIdentity gone{static_cast<std::uint32_t>(child), 0};
  EXPECT_FALSE(process_alive(gone)) << "a zombie counts as gone";
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_FALSE(process_alive(gone));

  EXPECT_FALSE(process_alive({0, 0}));
  EXPECT_FALSE(process_alive({0xFFFFFFFFu, 0}));
}

}  // namespace
}  // namespace velmor::misc::ipc
