#include "readers/input_bytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "readers/stdin_buffer.hpp"
#include "util/unicode.hpp"

namespace velmor::readers {

Result<std::string> read_descriptor(int fd) {
  std::string bytes;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char block[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error(errno);
    if (n == 0) return bytes;
    bytes.append(block, static_cast<std::size_t>(n));
  }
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
