/*
 * Turns away paths whose mode, as stat reports it, is one of four special kinds.
 */
#include "util/special_files.hpp"

#include <sys/stat.h>

namespace velmor {
namespace {

const char* special_kind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  // Null stands for everything else, regular files and folders included, and lets the path pass.
  return nullptr;
}

}  // namespace

Status refuse_special_file(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return ok_status();
  if (const char* kind = special_kind(st.st_mode))
    return Error::format("{} is {}, not a regular file", path.string(), kind);
  return ok_status();
}

}  // namespace velmor
