#pragma once
// Files that are neither regular files nor folders: a FIFO blocks whoever opens it until the other side comes, a
// device such as /dev/zero never ends. What the viewer reads or writes while it runs must not be one.

#include <filesystem>

#include "util/error.hpp"

namespace velmor {

// Fails with "<path> is a FIFO, not a regular file" (a character device, a block device, a socket) when the
// path, links followed, names such a file; anything else passes, a missing path or a folder too, whose errors
// come from whatever opens it. The check does not open the path.
Status refuse_special_file(const std::filesystem::path& path);

}  // namespace velmor
