#pragma once
// Named temporary files: ".tmp", six random letters and digits, and a suffix, in the system's temporary folder
// ($TMPDIR, else /tmp). Created new (never an existing name) and readable by the owner only; the file is removed
// and closed when the object goes, whatever happened in between, and also when the process ends early
// (exit_removal.hpp).

#include <cstddef>
#include <string>
#include <string_view>

#include "util/error.hpp"
#include "util/exit_removal.hpp"

namespace velmor {

// `length` characters drawn from A-Z, a-z and 0-9 with the system's random source.
std::string random_name(std::size_t length);

class NamedTempFile {
public:
  static Result<NamedTempFile> create(std::string_view suffix = "");

  NamedTempFile(NamedTempFile&& other) noexcept;
  NamedTempFile& operator=(NamedTempFile&& other) noexcept;
  NamedTempFile(const NamedTempFile&) = delete;
  NamedTempFile& operator=(const NamedTempFile&) = delete;
  ~NamedTempFile();

  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  // Appends `bytes` at the file's current position.
  Status write(std::string_view bytes);

private:
  NamedTempFile(std::string path, int fd) : path_(std::move(path)), fd_(fd), removal_(path_) {}
  void remove();
  std::string path_;
  int fd_ = -1;
  ExitRemoval removal_;
};

}  // namespace velmor
