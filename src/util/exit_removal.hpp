#pragma once
// Temporary files and folders of ours that must not outlive the process. Each is registered while it exists; the
// registered paths are removed when the process ends early: on the signals that end it (SIGTERM, SIGHUP, SIGINT,
// SIGQUIT, and the faults SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), on the fatal path and at exit. The normal
// road still removes its own files; this only covers the roads that skip destructors.
//
//   ExitRemoval guard(path);              // right after the file is created
//   ...                                   // the work
//   ::unlink(path); guard.release();      // removed or renamed away first, then forgotten
//
// The registry keeps a fixed number of paths in slots a signal handler can read without locks; beyond them a
// registration covers nothing (the file is still removed on the normal road).

#include <string_view>

namespace velmor {

class ExitRemoval {
public:
  enum class Kind { File, Folder };  // a folder is removed with the files directly inside it

  ExitRemoval() = default;
  explicit ExitRemoval(std::string_view path, Kind kind = Kind::File);
  ExitRemoval(ExitRemoval&& other) noexcept;
  ExitRemoval& operator=(ExitRemoval&& other) noexcept;
  ExitRemoval(const ExitRemoval&) = delete;
  ExitRemoval& operator=(const ExitRemoval&) = delete;
  // Forgets the path without removing it.
  ~ExitRemoval();

  // Whether the path is registered (false when the registry was full or the path too long).
  bool registered() const { return slot_ >= 0; }
  void release();

private:
  int slot_ = -1;
};

// Removes every registered path now and forgets it. Async-signal-safe: only system calls on the slots.
void remove_registered_paths() noexcept;

// Installs the handlers that remove the registered paths on the signals above, then let the behaviour installed
// before them run (a signal the parent ignored, as nohup does, stays ignored). Once per process; later calls do
// nothing.
void remove_registered_paths_on_signals();

// Removes a folder with every entry directly inside it (entries that are folders themselves, when empty).
// Async-signal-safe; false when the folder is still there afterwards.
bool remove_folder(const char* path) noexcept;

}  // namespace velmor
