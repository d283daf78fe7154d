#pragma once
// Helpers for channel tests: names no other test or running viewer uses, checks that nothing is left in
// shared memory, and child processes that report through their exit status.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace velmor::misc::ipc::testing {

// Unique per test process and per call, so that tests run in parallel never meet.
inline std::string unique_prefix() {
  static std::atomic<int> counter{0};
  return "vt" + std::to_string(getpid()) + "x" + std::to_string(counter++) + "_";
}

inline std::vector<std::string> shm_names_with(const std::string& prefix) {
  std::vector<std::string> names;
  if (DIR* dir = opendir("/dev/shm")) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

inline void remove_shm_with(const std::string& prefix) {
  for (const auto& name : shm_names_with(prefix)) shm_unlink(("/" + name).c_str());
}

// Gives every test its own prefix and checks that it leaves nothing behind.
class ShmTest : public ::testing::Test {
protected:
  void TearDown() override {
    if (check_clean_) {
      EXPECT_EQ(shm_names_with(prefix_), std::vector<std::string>()) << "shared memory left behind";
    }
    remove_shm_with(prefix_);
  }
  std::string prefix_ = unique_prefix();
  bool check_clean_ = true;
};

// One byte at a time between processes.
class Pipe {
public:
  Pipe() {
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  void send(char c = '.') { (void)!write(fds_[1], &c, 1); }
  // The next byte, or 0 when the deadline passes or the writer is gone.
  char receive(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    pollfd p{fds_[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return 0;
    char c = 0;
    return read(fds_[0], &c, 1) == 1 ? c : 0;
  }
  void close_read() {
    if (fds_[0] >= 0) close(fds_[0]);
    fds_[0] = -1;
  }
  void close_write() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }

private:
  int fds_[2];
};

// Runs `body` in a child process, whose exit status is what `body` returns.
inline pid_t fork_child(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    int status = 99;
    try {
      status = body();
    } catch (...) {
    }
    _exit(status);
  }
  return pid;
}

// The child's exit status; -signal when a signal ended it.
inline int wait_child(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1000;
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return WEXITSTATUS(status);
}

inline int kill_child(pid_t pid) {
  kill(pid, SIGKILL);
  return wait_child(pid);
}

}  // namespace velmor::misc::ipc::testing
