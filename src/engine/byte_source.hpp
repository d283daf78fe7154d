#pragma once
// What the engine's file readers read: a borrowed in-memory buffer (standard input) or an open file.
// Either way the bytes are read in place: the buffer is never copied whole, the file is read with pread.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor::engine {

class ByteSource {
public:
  // The buffer must outlive every read through this source.
  static ByteSource memory(std::string_view bytes) { return ByteSource(bytes, -1, 0); }
  // The descriptor stays the caller's; `size` is the file's size when the read starts.
  static ByteSource file(int fd, std::size_t size) { return ByteSource({}, fd, size); }

  bool is_file() const { return fd_ >= 0; }
  std::size_t size() const { return stored_size() + tail_size_; }
  // Copies up to `length` bytes at `offset` into `out`; returns the count copied, or -1 with errno set.
  long read_at(void* out, std::size_t length, std::size_t offset) const;

  // The same bytes, read as if they ended in `line_end` (at most two bytes): what the end lacks of it is added.
  ByteSource ending_in(std::string_view line_end) const;
  // The same bytes, read with the byte at each offset replaced by the one given.
  ByteSource with_replaced(std::vector<std::pair<std::size_t, char>> bytes) const;
  // The whole lines among the first `limit` bytes: up to the last line feed there. All of the bytes when they are no
  // more than `limit` or hold no line feed there (or cannot be read).
  ByteSource leading_lines(std::size_t limit) const;

private:
  ByteSource(std::string_view bytes, int fd, std::size_t size) : bytes_(bytes), fd_(fd), size_(size) {}
  std::size_t stored_size() const { return is_file() ? size_ : bytes_.size(); }
  long read_stored(void* out, std::size_t length, std::size_t offset) const;
  long read_ending(void* out, std::size_t length, std::size_t offset) const;
  std::string_view bytes_;
  int fd_;
  std::size_t size_;
  char tail_[2] = {};
  unsigned char tail_size_ = 0;
  std::shared_ptr<const std::vector<std::pair<std::size_t, char>>> replaced_;
};

}  // namespace velmor::engine
