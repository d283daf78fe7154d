#pragma once
// Where an export goes, and the one road every writer takes to get there.

#include <filesystem>
#include <functional>
#include <variant>

#include "engine/byte_sink.hpp"
#include "util/error.hpp"

namespace velmor::writers {

struct ExportTarget {
  // A path, relative ones taken against the current directory. The file is created, or replaced as a whole; a
  // FIFO, a device or a socket is refused.
  struct File {
    std::filesystem::path path;
  };
  // The terminal's clipboard: the whole output goes to copy_to_clipboard at once.
  struct Clipboard {};

  std::variant<File, Clipboard> kind;

  static ExportTarget file(std::filesystem::path path) { return ExportTarget{File{std::move(path)}}; }
  static ExportTarget clipboard() { return ExportTarget{Clipboard{}}; }
};

// Runs `produce` with the target's output and completes the target only when it succeeded. A file is written
// through a temporary file in its folder that replaces it at the end (util/file_io.hpp), so a failed or broken
// export leaves the file that was there untouched and nothing new behind; the bytes go to it as they come. For
// the clipboard they are collected and copied whole; a failure copies nothing.
Status export_to(ExportTarget target, const std::function<Status(engine::ByteSink& out)>& produce);

}  // namespace velmor::writers
