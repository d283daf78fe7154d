/*
 * Loads a reader's whole input into memory, from standard input or a file. read_descriptor does
 * the reading and asks has_real_size whether the reported size can be used as a bound or the data
 * must be read until it ends. read_if_sizeless uses the same test to pick out paths that can't be
 * read at offsets.
 */
#include "readers/input_bytes.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "readers/stdin_buffer.hpp"
#include "util/unicode.hpp"

namespace velmor::readers {

bool has_real_size(int fd) {
  struct stat st;
  // An empty regular file also counts as having no real size; reading it to its end gives the same
  // empty result.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return false;
  struct statfs fs;
  // When the file system can't be told, the reported size is believed.
  if (::fstatfs(fd, &fs) != 0) return true;
  static constexpr decltype(fs.f_type) KERNEL_FILE_SYSTEMS[] = {
      PROC_SUPER_MAGIC, SYSFS_MAGIC,        DEBUGFS_MAGIC,      TRACEFS_MAGIC,
      SECURITYFS_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC};
  return std::find(std::begin(KERNEL_FILE_SYSTEMS), std::end(KERNEL_FILE_SYSTEMS), fs.f_type) ==
         std::end(KERNEL_FILE_SYSTEMS);
}

Result<std::string> read_descriptor(int fd, std::optional<std::size_t> most) {
  std::string bytes;
  struct stat st;
  // A kernel file's reported size says nothing of what it holds; it ends all the same.
  if (::fstat(fd, &st) == 0 && has_real_size(fd)) {
    // The smaller bound wins: a limit of 100 on a 40-byte file gives 40.
    most = std::min(most.value_or(SIZE_MAX), static_cast<std::size_t>(st.st_size));
    bytes.reserve(*most);
  }
  char block[1 << 16];
  while (!most || bytes.size() < *most) {
    std::size_t want = most ? std::min(sizeof block, *most - bytes.size()) : sizeof block;
    ssize_t n = ::read(fd, block, want);
    // A signal interrupted the read before any data came, so it is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error(errno);
    // The end may come before the bound, for instance when the file has shrunk meanwhile.
    if (n == 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  return bytes;
}

std::optional<Result<std::string>> read_if_sizeless(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::optional<Result<std::string>> bytes;
  if (::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode) && !has_real_size(fd)) bytes = read_descriptor(fd);
  ::close(fd);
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
  // The result is kept until the descriptor is closed, so that a failed read does not leak it.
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
