#include "misc/ipc/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace velmor::misc::ipc {
namespace {

struct ProcStat {
  char state = '?';
  std::uint64_t start_time = 0;
};

// Reads the state and the start time from /proc/<pid>/stat; nothing when the process is gone.
std::optional<ProcStat> read_proc_stat(std::uint32_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buf[1024];
  ssize_t n = read(fd, buf, sizeof buf);
  close(fd);
  if (n <= 0) return std::nullopt;
  std::string_view text(buf, static_cast<std::size_t>(n));
  // The command name may hold blanks and parentheses: the fields start after the last ')'.
  auto close_paren = text.rfind(')');
  if (close_paren == std::string_view::npos) return std::nullopt;
  text.remove_prefix(close_paren + 1);
  ProcStat stat;
  // Fields after the name: state is the 3rd field of the line, start time the 22nd.
  for (int field = 3; field <= 22; ++field) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    auto end = text.find(' ');
    std::string_view token = text.substr(0, end);
    if (token.empty()) return std::nullopt;
    if (field == 3) stat.state = token.front();
    if (field == 22) std::from_chars(token.data(), token.data() + token.size(), stat.start_time);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  }
  return stat;
}

}  // namespace

ProcessIdentity current_process() {
  ProcessIdentity me;
  me.pid = static_cast<std::uint32_t>(getpid());
  if (auto stat = read_proc_stat(me.pid)) me.start_time = stat->start_time;
  return me;
}

bool process_alive(const ProcessIdentity& process) {
  if (process.pid == 0 || process.pid > static_cast<std::uint32_t>(INT32_MAX)) return false;
  if (kill(static_cast<pid_t>(process.pid), 0) != 0 && errno == ESRCH) return false;
  auto stat = read_proc_stat(process.pid);
  if (!stat) return process.start_time == 0;  // without /proc the signal check is all we have
  if (stat->state == 'Z' || stat->state == 'X') return false;
  return process.start_time == 0 || stat->start_time == process.start_time;
}

}  // namespace velmor::misc::ipc
