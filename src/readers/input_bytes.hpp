#pragma once
// The whole input of a reader in memory: standard input is the shared buffer itself (never copied), a file
// is read into a buffer of its own. Errors are the operating system's, as "<text> (os error <n>)".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "readers/source.hpp"
#include "util/error.hpp"
#include "util/file_io.hpp"

namespace velmor::readers {

// Reads a descriptor to its end (also pipes and devices, which have no size), at most `most` bytes; a file with a
// real size (below) at most that size when the read begins, so that a file that keeps growing cannot keep the read
// going.
Result<std::string> read_descriptor(int fd, std::optional<std::size_t> most = std::nullopt);

// Whether `fd` is a regular file whose reported size is what reading it gives, so that it can be read at offsets.
// Pipes and devices have no size, and the kernel's files under /proc and /sys report 0 or a page whatever they
// hold: those are read to their end instead.
bool has_real_size(int fd);

// The bytes of `path` when it must be read to its end to be known (see has_real_size); none for a file that can be
// read at offsets, for a directory, and for a path that does not open (its reader reports that in its own way).
std::optional<Result<std::string>> read_if_sizeless(const std::string& path);

class InputBytes {
public:
  static Result<InputBytes> read(const ReaderInput& input);
  // As read, and the bytes must be valid UTF-8: "stream did not contain valid UTF-8" otherwise.
  static Result<InputBytes> read_text(const ReaderInput& input);

  std::string_view bytes() const { return shared_ ? *shared_ : std::string_view(owned_); }

private:
  std::string owned_;
  std::optional<std::string_view> shared_;  // standard input
};

}  // namespace velmor::readers
