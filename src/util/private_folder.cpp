/*
 * Makes folders that only their user can enter, ties one to a running process through a lock, and
 * clears out those that ended processes left behind. ProcessFolder::create first makes the parent
 * private, then makes its own folder and holds a lock on it through an open descriptor. The sweep
 * in remove_ended_process_folders reads the process id back out of each folder name and deletes a
 * folder once that process is gone and the lock can be taken. The names from
 * new_process_folder_path are what process_of recognises, so the two have to change together.
 */
#include "util/private_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "util/temp_file.hpp"

namespace velmor {
namespace {

constexpr mode_t OWNER_ONLY = 0700;
constexpr std::size_t RANDOM_PART = 6;

Error folder_error(const std::filesystem::path& path, std::string_view what) {
  return Error::format("the folder {} {}", path.string(), what);
}

Error os_folder_error(const std::filesystem::path& path, int code) {
  return Error::format("{}: {}", path.string(), std::strerror(code));
}

// Creates the folder owner-only unless it exists, the parents first; the mode is exact whatever the umask.
Status create_missing(const std::filesystem::path& path) {
  // The root and the empty path end the recursion: "a/b" asks for "a", which asks for "".
  if (path.empty() || path == path.root_path()) return ok_status();
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return ok_status();
  if (errno != ENOENT) return os_folder_error(path, errno);
  VELMOR_TRY(create_missing(path.parent_path()));
  // EEXIST means that someone else made the folder after the stat above, which is as good as
  // making it here; make_private_folder still checks the last folder's owner and mode.
  if (::mkdir(path.c_str(), OWNER_ONLY) != 0) return errno == EEXIST ? ok_status() : os_folder_error(path, errno);
  ::chmod(path.c_str(), OWNER_ONLY);
  return ok_status();
}

// Checks the open folder and takes away what it allows others.
Status make_owner_only(int fd, const std::filesystem::path& path) {
  // Works on the descriptor, not the path, so the folder that is checked is also the one whose
  // mode changes, even if the path is renamed meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) != 0) return os_folder_error(path, errno);
  if (!S_ISDIR(st.st_mode)) return folder_error(path, "is not a folder");
  if (st.st_uid != ::geteuid()) return folder_error(path, fmt::format("belongs to another user (uid {})", st.st_uid));
  if ((st.st_mode & 077) == 0) return ok_status();
  // The mask drops the bits of group and others and keeps the rest: 0755 becomes 0700, 02775
  // becomes 02700. The errors below are reached when the change fails.
  if (::fchmod(fd, st.st_mode & 07700) == 0) return ok_status();
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return folder_error(path, "can be written by other users");
  return folder_error(path, "can be read by other users");
}

// An empty text fails too, so a name that starts with the dash has no process id. The cast is
// needed because isdigit and isalnum are undefined for negative values.
bool all_of(std::string_view text, int (*test)(int)) {
  for (char c : text)
    if (!test(static_cast<unsigned char>(c))) return false;
  return !text.empty();
}

// The process id in a name of the form "<pid>-<six letters and digits>".
std::optional<pid_t> process_of(std::string_view name) {
  auto dash = name.find('-');
  // At most nine digits keep the number within a 32-bit pid_t. "1234-aB3xYz" passes: the dash is
  // at 4 and the size is 4 + 1 + 6 = 11.
  if (dash == std::string_view::npos || dash > 9 || name.size() != dash + 1 + RANDOM_PART) return std::nullopt;
  if (!all_of(name.substr(0, dash), isdigit) || !all_of(name.substr(dash + 1), isalnum)) return std::nullopt;
  return static_cast<pid_t>(std::strtol(std::string(name.substr(0, dash)).c_str(), nullptr, 10));
}

// Signal 0 delivers nothing and only asks whether the process exists. Any failure but ESRCH, such
// as EPERM for another user's process, counts as alive, so in doubt the folder stays.
bool process_alive(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH; }

// Removes one folder of an ended process, holding its lock meanwhile so that no one else removes it too.
void remove_if_abandoned(int parent, const std::string& name, const std::filesystem::path& path) {
  auto pid = process_of(name);
  if (!pid || process_alive(*pid)) return;
  struct stat st {};
  // A symbolic link is looked at itself, not its target, and so fails the folder test below.
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return;
  int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  // Without LOCK_NB the sweep would wait for as long as another process holds the folder.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) remove_folder(path.c_str());
  ::close(fd);
}

}  // namespace

std::filesystem::path cache_folder() {
  // An empty variable counts as unset; otherwise the result would be the relative path "velmor".
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "velmor";
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".cache" / "velmor";
  return "/tmp/velmor-" + std::to_string(::getuid());
}

Status make_private_folder(const std::filesystem::path& path) {
  // Creation accepts whatever already exists at the path, even a plain file, so the check has to
  // follow it.
  VELMOR_TRY(create_missing(path));
  return check_private_folder(path);
}

Status check_private_folder(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return ok_status();
  if (fd < 0) return errno == ENOTDIR ? folder_error(path, "is not a folder") : os_folder_error(path, errno);
  Status checked = make_owner_only(fd, path);
  ::close(fd);
  return checked;
}

std::filesystem::path new_process_folder_path(const std::filesystem::path& parent) {
  return parent / (std::to_string(::getpid()) + "-" + random_name(RANDOM_PART));
}

void remove_ended_process_folders(const std::filesystem::path& parent) {
  DIR* folder = ::opendir(parent.c_str());
  if (!folder) return;
  // "." and "..", like other names of a different form, are turned away by process_of.
  while (const dirent* entry = ::readdir(folder)) {
    std::string name = entry->d_name;
    remove_if_abandoned(::dirfd(folder), name, parent / name);
  }
  ::closedir(folder);
}

Result<ProcessFolder> ProcessFolder::create(const std::filesystem::path& path) {
  VELMOR_TRY(make_private_folder(path.parent_path()));
  if (::mkdir(path.c_str(), OWNER_ONLY) != 0) return os_folder_error(path, errno);
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // Made before the checks below, so that an early return runs the destructor, which removes the
  // new folder and closes the descriptor.
  ProcessFolder made(path, fd);
  if (fd < 0) return os_folder_error(path, errno);
  // The mode is exact whatever the umask; the lock tells other processes that this one still uses the folder.
  if (::fchmod(fd, OWNER_ONLY) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return os_folder_error(path, errno);
  return made;
}

// The parameter has been moved from by the time removal_ is built, hence path_; this relies on
// path_ being declared before removal_.
ProcessFolder::ProcessFolder(std::filesystem::path path, int fd)
    : path_(std::move(path)), fd_(fd), removal_(path_.native(), ExitRemoval::Kind::Folder) {}

ProcessFolder::ProcessFolder(ProcessFolder&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), removal_(std::move(other.removal_)) {
  // A moved-from path has unspecified contents; empty is what tells remove() that there is no
  // folder to delete.
  other.path_.clear();
}

ProcessFolder& ProcessFolder::operator=(ProcessFolder&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    removal_ = std::move(other.removal_);
    other.path_.clear();
  }
  return *this;
}

ProcessFolder::~ProcessFolder() { remove(); }

void ProcessFolder::remove() {
  // The folder goes while the lock is still held, so a sweep in another process cannot take it
  // halfway. Path and descriptor are reset afterwards, which makes a second call harmless.
  if (!path_.empty()) remove_folder(path_.c_str());
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  removal_.release();
  path_.clear();
}

}  // namespace velmor
