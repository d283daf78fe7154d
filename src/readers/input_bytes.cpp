#include "readers/input_bytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "readers/stdin_buffer.hpp"
#include "util/unicode.hpp"

namespace velmor::readers {

Result<std::string> read_descriptor(int fd, std::optional<std::size_t> most) {
  std::string bytes;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    most = std::min(most.value_or(SIZE_MAX), static_cast<std::size_t>(st.st_size));
    bytes.reserve(*most);
  }
  char block[1 << 16];
  while (!most || bytes.size() < *most) {
    std::size_t want = most ? std::min(sizeof block, *most - bytes.size()) : sizeof block;
    ssize_t n = ::read(fd, block, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error(errno);
    if (n == 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  return bytes;
}

Result<InputBytes> InputBytes::read(const ReaderInput& input) {
  InputBytes out;
  if (std::holds_alternative<input::Stdin>(input)) {
    out.shared_ = stdin_bytes();
    return out;
  }
  int fd = ::open(std::get<input::File>(input).path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  auto bytes = read_descriptor(fd);
  ::close(fd);
  if (!bytes.ok()) return std::move(bytes).error();
  out.owned_ = std::move(*bytes);
  return out;
}

Result<InputBytes> InputBytes::read_text(const ReaderInput& input) {
  auto got = read(input);
  if (got.ok() && !unicode::valid_utf8(got->bytes())) return Error("stream did not contain valid UTF-8");
  return got;
}

}  // namespace velmor::readers
