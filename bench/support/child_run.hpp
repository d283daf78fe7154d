#pragma once
// Runs one measured body in a child process, so that its time and peak memory are its own; the body fills a
// plain report that travels back through a pipe.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <type_traits>

namespace velmor::bench {

template <typename Report>
bool run_child(const std::function<int(Report&)>& body, Report& report, long& peak_bytes) {
  static_assert(std::is_trivially_copyable_v<Report>, "the report is sent as bytes");
  std::fflush(nullptr);  // nothing buffered may be written twice
  int fds[2];
  if (::pipe(fds) != 0) return false;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    Report r{};
    int rc = body(r);
    if (::write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) rc = 1;
    std::fflush(nullptr);
    ::_exit(rc);
  }
  ::close(fds[1]);
  bool ok = ::read(fds[0], &report, sizeof report) == static_cast<ssize_t>(sizeof report);
  ::close(fds[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  peak_bytes = usage.ru_maxrss * 1024;
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace velmor::bench
