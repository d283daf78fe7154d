#include "util/temp_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <utility>

#include "util/file_io.hpp"

namespace velmor {

namespace {

constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// A name already taken is drawn again; this many clashes in a row mean something else is wrong.
constexpr int ATTEMPTS = 100;

std::uint8_t random_byte() {
  std::uint8_t b = 0;
  while (::getrandom(&b, 1, 0) != 1) {
  }
  return b;
}

std::string temp_folder() {
  std::error_code ec;
  auto folder = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : folder.string();
}

}  // namespace

std::string random_name(std::size_t length) {
  std::string out;
  while (out.size() < length) {
    std::uint8_t b = random_byte();
    // 248 is the largest multiple of 62 below 256: the bytes above it would favour some characters.
    if (b < 248) out.push_back(ALPHABET[b % ALPHABET.size()]);
  }
  return out;
}

Result<NamedTempFile> NamedTempFile::create(std::string_view suffix) {
  std::string folder = temp_folder();
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    std::string path = folder + "/.tmp" + random_name(6) + std::string(suffix);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) return NamedTempFile(std::move(path), fd);
    if (errno != EEXIST) return os_error(errno);
  }
  return os_error(EEXIST);
}

NamedTempFile::NamedTempFile(NamedTempFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), removal_(std::move(other.removal_)) {}

NamedTempFile& NamedTempFile::operator=(NamedTempFile&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    removal_ = std::move(other.removal_);
  }
  return *this;
}

NamedTempFile::~NamedTempFile() { remove(); }

void NamedTempFile::remove() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());  // a failure to remove it is not the caller's problem
  removal_.release();
  ::close(fd_);
  fd_ = -1;
}

Status NamedTempFile::write(std::string_view bytes) {
  if (!write_all(fd_, bytes)) return os_error(errno);
  return ok_status();
}

}  // namespace velmor
