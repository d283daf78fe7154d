#pragma once
// What the readers share about their input: the operating system's error texts, the signatures of compressed
// data, and a ReaderInput opened for reading (the shared standard-input bytes in place, or a file we opened).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/byte_source.hpp"
#include "engine/frame.hpp"
#include "readers/input_bytes.hpp"
#include "readers/reader.hpp"
#include "readers/source.hpp"
#include "util/error.hpp"
#include "util/file_io.hpp"

namespace velmor::readers {

// "gzip", "zlib" or "zstd" when `head` starts with that signature.
std::optional<const char*> compression_of(std::string_view head);

class OpenedInput {
public:
  // Standard input is the shared buffer, never copied; a file is opened for reading (its open error is the
  // operating system's, unchanged). A pipe, a device or a kernel file (see has_real_size) is read whole first.
  static Result<OpenedInput> open(const ReaderInput& input);

  OpenedInput(OpenedInput&&) noexcept;
  OpenedInput& operator=(OpenedInput&&) noexcept;
  ~OpenedInput();  // closes the file

  engine::ByteSource source() const;
  std::size_t size() const { return source().size(); }
  // The whole input when it is in memory (standard input, a pipe), else nothing.
  std::optional<std::string_view> bytes() const;
  // Keeps those bytes alive for as long as it is held, so data may point into them without a copy.
  std::shared_ptr<const void> keep_alive() const;
  // An open regular file, else -1.
  int fd() const { return fd_; }
  // Up to `n` bytes from the start.
  Result<std::string> head(std::size_t n) const;
  // How errors name the input: the path, or "standard input".
  const std::string& label() const { return label_; }

private:
  OpenedInput() = default;
  int fd_ = -1;
  std::size_t file_size_ = 0;
  std::string_view bytes_;
  std::shared_ptr<const std::string> owned_;  // a pipe's bytes
  std::string label_;
};

// The whole input as one text, for a pass of our own over it: the bytes in memory as they are, a file mapped
// read-only for as long as this is held.
class WholeText {
public:
  static Result<WholeText> of(const OpenedInput& input);
  WholeText(WholeText&& other) noexcept;
  WholeText& operator=(WholeText&&) = delete;
  ~WholeText();
  std::string_view text() const { return text_; }

private:
  WholeText() = default;
  void* mapping_ = nullptr;
  std::string_view text_;
};

// The frame of a single-table reader: opens the input, runs `scan(OpenedInput)` over it and names the frame
// after the source.
template <typename Scan>
Result<NamedFrames> read_single(const ReaderInput& input, Scan scan) {
  auto opened = OpenedInput::open(input);
  if (!opened.ok()) return std::move(opened).error();
  Result<engine::Frame> frame = scan(*opened);
  if (!frame.ok()) return std::move(frame).error();
  NamedFrames out;
  out.emplace_back(source_table_name(input), std::move(*frame));
  return out;
}

}  // namespace velmor::readers
