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

// Reads a descriptor to its end (also pipes and devices, which have no size), at most `most` bytes; a regular
// file at most its size when the read begins, so that a file that keeps growing cannot keep the read going.
Result<std::string> read_descriptor(int fd, std::optional<std::size_t> most = std::nullopt);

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
