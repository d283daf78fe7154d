/*
 * Wraps POSIX shared memory: Object owns a file descriptor, Mapping owns mapped bytes, and each
 * gives back its own in its destructor. A creator goes through create, resize and map; others go
 * through open, size and map. A mapping stays valid after its Object is closed. No destructor
 * removes a name; that takes remove or remove_if_same.
 */
#include "misc/ipc/shm.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace velmor::misc::ipc::shm {
namespace {

constexpr mode_t kMode = 0600;

Error os_error(const std::string& what, const std::string& name, int err) {
  return Error::format("{} '{}': {}", what, name, std::strerror(err));
}

// POSIX shared-memory names live in this folder on Linux.
std::string shm_path(const std::string& name) { return "/dev/shm" + name; }

Error foreign_owner(const std::string& name, uid_t owner) {
  return Error::format("{} belongs to uid {}", shm_path(name), owner);
}

// The owner of a name we may not open, when that is another user.
std::optional<uid_t> other_owner(const std::string& name) {
  struct stat st {};
  // lstat looks at a symbolic link itself, so the owner found is that of the link.
  if (::lstat(shm_path(name).c_str(), &st) != 0 || st.st_uid == geteuid()) return std::nullopt;
  return st.st_uid;
}

// Only objects of our own user, with no access for anybody else, may carry samples.
Status check_owner(int fd, const std::string& name, struct stat& st, bool* foreign) {
  // Inspects the opened descriptor, not the name, which could lead to another object by now. The
  // caller takes the inode from st afterwards.
  if (fstat(fd, &st) != 0) return os_error("cannot inspect shared memory", name, errno);
  if (st.st_uid != geteuid()) {
    if (foreign) *foreign = true;
    return foreign_owner(name, st.st_uid);
  }
  if (!S_ISREG(st.st_mode)) return Error::format("shared memory '{}' is not a plain object", name);
  // The mask includes the set-id and sticky bits, so 0640 and 04600 are both refused.
  if ((st.st_mode & 07777) != kMode)
    return Error::format("shared memory '{}' has mode {:o}, expected {:o}", name, st.st_mode & 07777, kMode);
  return ok_status();
}

}  // namespace

Result<Object> Object::create(const std::string& name, bool* exists) {
  if (exists) *exists = false;
  // O_EXCL lets one creator win; the others get EEXIST, which create_segment takes as a reason to
  // retry.
  int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kMode);
  if (fd < 0) {
    int err = errno;
    if (exists) *exists = err == EEXIST;
    return os_error("cannot create shared memory", name, err);
  }
  // The umask may have taken bits away; the mode must be exactly ours.
  struct stat st {};
  if (fchmod(fd, kMode) != 0 || fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    // O_EXCL proved the object to be new, so the name is ours to take away.
    shm_unlink(name.c_str());
    return os_error("cannot set up shared memory", name, err);
  }
  return Object(fd, st.st_ino, name);
}

Result<Object> Object::open(const std::string& name, bool writable, bool* missing, bool* foreign) {
  if (missing) *missing = false;
  if (foreign) *foreign = false;
  int fd = shm_open(name.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW, 0);
  if (fd < 0) {
    int err = errno;
    if (missing) *missing = err == ENOENT;
    // EACCES, or ELOOP from O_NOFOLLOW meeting a symbolic link, may come from another user's
    // entry; naming that user explains more than the bare error.
    if (auto owner = err == EACCES || err == ELOOP ? other_owner(name) : std::nullopt) {
      if (foreign) *foreign = true;
      return foreign_owner(name, *owner);
    }
    return os_error("cannot open shared memory", name, err);
  }
  struct stat st {};
  if (auto checked = check_owner(fd, name, st, foreign); !checked) {
    close(fd);
    return std::move(checked).error();
  }
  return Object(fd, st.st_ino, name);
}

// The source is left with -1, so its destructor closes nothing.
Object::Object(Object&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), inode_(other.inode_), name_(std::move(other.name_)) {}

Object& Object::operator=(Object&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    inode_ = other.inode_;
    name_ = std::move(other.name_);
  }
  return *this;
}

Object::~Object() {
  if (fd_ >= 0) close(fd_);
}

Result<std::size_t> Object::size() const {
  struct stat st {};
  if (fstat(fd_, &st) != 0) return os_error("cannot inspect shared memory", name_, errno);
  return static_cast<std::size_t>(st.st_size);
}

Status Object::resize(std::size_t size) {
  // Growing adds bytes that read as zero, on which init_layout relies, but sets no memory aside
  // for them.
  if (ftruncate(fd_, static_cast<off_t>(size)) != 0) return os_error("cannot size shared memory", name_, errno);
  return ok_status();
}

Status Object::reserve(std::size_t offset, std::size_t length) {
  if (length == 0) return ok_status();
  // Allocates the range now, because writing to a page the system cannot supply would end in
  // SIGBUS. The error comes as the return value, not in errno.
  int rc = posix_fallocate(fd_, static_cast<off_t>(offset), static_cast<off_t>(length));
  if (rc != 0) return os_error("no shared memory left for a sample in", name_, rc);
  return ok_status();
}

Result<Mapping> Mapping::map(const Object& object, std::size_t size, bool writable) {
  if (size == 0) return Error::format("shared memory '{}' is empty", object.name());
  int prot = PROT_READ | (writable ? PROT_WRITE : 0);
  // The size must not exceed the object's: whole pages past its end map without an error but raise
  // SIGBUS when touched.
  void* p = mmap(nullptr, size, prot, MAP_SHARED, object.fd(), 0);
  if (p == MAP_FAILED) return os_error("cannot map shared memory", object.name(), errno);
  Mapping m;
  m.data_ = static_cast<std::uint8_t*>(p);
  m.size_ = size;
  return m;
}

Mapping::Mapping(Mapping&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

Mapping& Mapping::operator=(Mapping&& other) noexcept {
  if (this != &other) {
    if (data_) munmap(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

Mapping::~Mapping() {
  if (data_) munmap(data_, size_);
}

Status remove(const std::string& name) {
  // A missing name counts as success, so a removal can be repeated after a process died halfway
  // through a release.
  if (shm_unlink(name.c_str()) != 0 && errno != ENOENT) return os_error("cannot remove shared memory", name, errno);
  return ok_status();
}

// Removes the name only if it leads to the object the caller knew. Another inode or another owner
// leaves it alone, and no failure is reported.
void remove_if_same(const std::string& name, ino_t inode) {
  int fd = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return;
  struct stat st {};
  bool same = fstat(fd, &st) == 0 && st.st_ino == inode && st.st_uid == geteuid();
  close(fd);
  if (same) shm_unlink(name.c_str());
}

}  // namespace velmor::misc::ipc::shm
