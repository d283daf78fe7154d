/*
 * Drains standard input into one string that lives as long as the process, so the views handed out
 * by stdin_bytes share a single read.
 */
#include "readers/stdin_buffer.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "util/fatal.hpp"

namespace velmor::readers {

std::string read_stdin_once() {
  std::string bytes;
  // Returning early keeps the program from waiting for someone to type.
  if (::isatty(STDIN_FILENO)) return bytes;
  char block[1 << 16];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
    if (n > 0) {
      bytes.append(block, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) break;
    // A signal interrupted the read before data arrived; it is simply repeated.
    if (errno == EINTR) continue;
    if (errno == EBADF) break;  // no standard input at all: nothing to read
    fatal_error(Error::format("{} (os error {})", std::strerror(errno), errno));
  }
  return bytes;
}

std::string_view stdin_bytes() {
  static std::once_flag once;
  static std::string bytes;
  std::call_once(once, [] { bytes = read_stdin_once(); });
  return bytes;
}

}  // namespace velmor::readers
