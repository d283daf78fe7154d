#pragma once
// Whole-file reads and writes with the operating system's error texts.

#include <filesystem>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace velmor {

// The whole file as bytes; errors read "<path>: <reason>".
Result<std::string> read_file(const std::filesystem::path& path);

// Replaces `path` by `contents` through a temporary file in the same folder, renamed over it once complete and on
// disk: a crash or a full disk leaves the old file or the new one, never a torn one. An existing file keeps its
// permissions; a symbolic link keeps pointing at the file it names, which is replaced.
Status replace_file(const std::filesystem::path& path, std::string_view contents);

// Creates `path` with `contents`; fails when it exists already.
Status create_new_file(const std::filesystem::path& path, std::string_view contents);

}  // namespace velmor
