#pragma once
// Whole-file reads and writes with the operating system's error texts.

#include <filesystem>
#include <string>
#include <string_view>

#include "util/error.hpp"
#include "util/exit_removal.hpp"

struct stat;

namespace velmor {

// The whole file as bytes; errors read "<path>: <reason>".
Result<std::string> read_file(const std::filesystem::path& path);

// A file written in place of `path`. Ordinarily the bytes go to a temporary file in the same folder, which commit()
// renames over `path` once complete and on disk; until then, and whenever anything fails, the file at `path` is
// left as it was, and a replacement dropped without commit() removes its temporary file. The replaced file keeps
// its permissions and, where the system lets us, its owner; a symbolic link keeps pointing at the file it names
// (a dangling one gets that file created). A file we may not write is refused with the system's error. The file
// itself is truncated and written instead where no rename can stand in for it: one that is no regular file (a
// pipe, a terminal, /dev/null), one with several hard links, and one in a folder we may not write. Errors read
// "<path>: <reason>" with the path as given.
class FileReplacement {
public:
  static Result<FileReplacement> open(const std::filesystem::path& path);
  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&& other) noexcept;
  ~FileReplacement();

  // The open descriptor (write-only) for writers that take one.
  int fd() const { return fd_; }
  // Writes everything, retrying short writes and interruptions.
  Status write(std::string_view bytes);
  Status commit();
  // The error of a failed write on fd() (errno), in the form above.
  Error error_of(int code) const;

private:
  FileReplacement(std::filesystem::path shown, std::filesystem::path target, std::filesystem::path temp, int fd);
  static Result<FileReplacement> write_through(const std::filesystem::path& shown, const std::filesystem::path& target);
  static Result<FileReplacement> create_beside(const std::filesystem::path& shown, const std::filesystem::path& target,
                                               const struct stat* existing);
  void discard();

  std::filesystem::path shown_;   // the path as given, for messages
  std::filesystem::path target_;  // the file that is replaced (a link resolved)
  std::filesystem::path temp_;    // empty when writing directly
  int fd_ = -1;
  ExitRemoval temp_removal_;
};

// Replaces `path` by `contents` through a FileReplacement: a crash or a full disk leaves the old file or the new
// one, never a torn one.
Status replace_file(const std::filesystem::path& path, std::string_view contents);

// Creates `path` with `contents`; fails when it exists already.
Status create_new_file(const std::filesystem::path& path, std::string_view contents);

// Writes everything to a descriptor, retrying short writes and interruptions; false with errno set.
bool write_all(int fd, std::string_view data);

// "No such file or directory (os error 2)": an operating system error without a path.
Error os_error(int code);

}  // namespace velmor
