#include "util/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/temp_file.hpp"

namespace velmor {
namespace {

Error os_error(const std::filesystem::path& path, int code) {
  return Error::format("{}: {}", path.string(), std::strerror(code));
}

void sync_folder(const std::filesystem::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The file a write to `path` lands in: symbolic links followed to their end, a dangling one too (it names the
// file to create). Empty for a loop of links.
std::filesystem::path final_target(const std::filesystem::path& path) {
  std::filesystem::path p = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(p, ec)) return p;
    auto next = std::filesystem::read_symlink(p, ec);
    if (ec) return p;
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  return {};
}

bool may_write(const std::filesystem::path& path, int mode) {
  return ::faccessat(AT_FDCWD, path.empty() ? "." : path.c_str(), mode, AT_EACCESS) == 0;
}

}  // namespace

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

Error os_error(int code) { return Error::format("{} (os error {})", std::strerror(code), code); }

Result<std::string> read_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error(path, errno);
  std::string out;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = errno;
      ::close(fd);
      return os_error(path, code);
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

FileReplacement::FileReplacement(std::filesystem::path shown, std::filesystem::path target, std::filesystem::path temp,
                                 int fd)
    : shown_(std::move(shown)),
      target_(std::move(target)),
      temp_(std::move(temp)),
      fd_(fd),
      temp_removal_(temp_.native()) {}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : shown_(std::move(other.shown_)),
      target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      fd_(other.fd_),
      temp_removal_(std::move(other.temp_removal_)) {
  other.fd_ = -1;
  other.temp_.clear();
}

FileReplacement& FileReplacement::operator=(FileReplacement&& other) noexcept {
  if (this != &other) {
    discard();
    shown_ = std::move(other.shown_);
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
    fd_ = other.fd_;
    temp_removal_ = std::move(other.temp_removal_);
    other.fd_ = -1;
    other.temp_.clear();
  }
  return *this;
}

FileReplacement::~FileReplacement() { discard(); }

void FileReplacement::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_removal_.release();
  temp_.clear();
}

// A new file, or a plain one that we may write in a folder we may write, is replaced whole by a temporary file
// renamed over it. A file we may not write is refused, as the system refuses to open it. Where a rename would
// change what the name means, the file itself is truncated and written: a file with other hard links (which would
// keep the old content), and one in a folder we may not write (where no temporary file can go).
Result<FileReplacement> FileReplacement::open(const std::filesystem::path& path) {
  std::filesystem::path target = final_target(path);
  if (target.empty()) return os_error(path, ELOOP);
  struct stat existing {};
  if (::stat(target.c_str(), &existing) != 0) {
    if (errno != ENOENT) return os_error(path, errno);
    return create_beside(path, target, nullptr);
  }
  if (S_ISDIR(existing.st_mode)) return os_error(path, EISDIR);
  if (!S_ISREG(existing.st_mode)) return write_through(path, target);
  if (!may_write(target, W_OK)) return os_error(path, errno);
  if (existing.st_nlink > 1 || !may_write(target.parent_path(), W_OK | X_OK)) return write_through(path, target);
  return create_beside(path, target, &existing);
}

Result<FileReplacement> FileReplacement::write_through(const std::filesystem::path& shown,
                                                       const std::filesystem::path& target) {
  int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return os_error(shown, errno);
  return FileReplacement(shown, target, {}, fd);
}

Result<FileReplacement> FileReplacement::create_beside(const std::filesystem::path& shown,
                                                       const std::filesystem::path& target,
                                                       const struct stat* existing) {
  std::filesystem::path folder = target.parent_path();
  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = folder / ("." + target.filename().string() + "." + random_name(6) + ".tmp");
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return os_error(shown, errno);
  }
  if (fd < 0) return os_error(shown, EEXIST);
  FileReplacement replacement(shown, target, temp, fd);
  if (existing) {
    // The owner first: a change of owner clears the set-id bits that the mode then puts back. Another owner is kept
    // only where we may give the file away; the group where we belong to it.
    if (::fchown(fd, existing->st_uid, existing->st_gid) != 0)
      (void)::fchown(fd, static_cast<uid_t>(-1), existing->st_gid);
    if (::fchmod(fd, existing->st_mode & 07777) != 0) return os_error(shown, errno);
  }
  return replacement;
}

Error FileReplacement::error_of(int code) const { return os_error(shown_, code); }

Status FileReplacement::write(std::string_view bytes) {
  if (fd_ < 0) return error_of(EBADF);
  if (!write_all(fd_, bytes)) return error_of(errno);
  return ok_status();
}

Status FileReplacement::commit() {
  if (fd_ < 0) return error_of(EBADF);
  int code = 0;
  bool direct = temp_.empty();
  if (!direct && ::fsync(fd_) != 0) code = errno;
  if (::close(fd_) != 0 && !code) code = errno;
  fd_ = -1;
  if (!direct && !code && ::rename(temp_.c_str(), target_.c_str()) != 0) code = errno;
  if (code) {
    discard();
    return error_of(code);
  }
  temp_.clear();
  temp_removal_.release();
  if (!direct) sync_folder(target_.parent_path());
  return ok_status();
}

Status replace_file(const std::filesystem::path& path, std::string_view contents) {
  auto file = FileReplacement::open(path);
  if (!file.ok()) return std::move(file).error();
  VELMOR_TRY(file->write(contents));
  return file->commit();
}

Status create_new_file(const std::filesystem::path& path, std::string_view contents) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return os_error(path, errno);
  bool written = write_all(fd, contents);
  int code = written ? 0 : errno;
  if (::close(fd) != 0 && !code) code = errno;
  if (code) {
    ::unlink(path.c_str());
    return os_error(path, code);
  }
  return ok_status();
}

}  // namespace velmor
