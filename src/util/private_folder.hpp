#pragma once
// Folders of ours that only their user can enter: the cache folder, and one folder per process inside it for the
// engine's spilled data, so that no two processes share a file and no other user reads one.

#include <filesystem>

#include "util/error.hpp"
#include "util/exit_removal.hpp"

namespace velmor {

// The user's cache folder: $XDG_CACHE_HOME/velmor, else $HOME/.cache/velmor, else /tmp/velmor-<uid>.
std::filesystem::path cache_folder();

// Makes `path` a folder that only its user can enter. Missing folders on the way are created owner-only (0700). An
// existing one must be a folder owned by the user; one that allows others more is made owner-only. Errors name the
// folder and what is wrong with it.
Status make_private_folder(const std::filesystem::path& path);
// The same for a folder that exists, creating nothing: a missing folder passes.
Status check_private_folder(const std::filesystem::path& path);

// A new name for a folder of this process in `parent`: "<pid>-" and six random letters and digits.
std::filesystem::path new_process_folder_path(const std::filesystem::path& parent);

// A folder of this process, owner-only, in a private parent. It is locked while the process lives and removed,
// with the files in it, when the object goes, at exit and on the signals of exit_removal.hpp.
class ProcessFolder {
public:
  // Makes the parent private first, then the folder itself, which must not exist yet.
  static Result<ProcessFolder> create(const std::filesystem::path& path);
  ProcessFolder(ProcessFolder&& other) noexcept;
  ProcessFolder& operator=(ProcessFolder&& other) noexcept;
  ~ProcessFolder();

  const std::filesystem::path& path() const { return path_; }

private:
  ProcessFolder(std::filesystem::path path, int fd);
  void remove();

  std::filesystem::path path_;
  int fd_ = -1;  // holds the lock
  ExitRemoval removal_;
};

// Removes from `parent` the process folders whose process has ended: named as above, owned by the user, no process
// of that id alive and their lock free (a lock outlives no process, and the id check covers a folder made but not
// yet locked). Anything else is left alone.
void remove_ended_process_folders(const std::filesystem::path& parent);

}  // namespace velmor
