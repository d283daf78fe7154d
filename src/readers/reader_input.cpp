/*
 * Opens a reader's input and offers it in one of two forms, an open descriptor read at offsets or
 * bytes already in memory. A descriptor of zero or more marks the first form, and source, bytes
 * and keep_alive all rely on that. WholeText gives both forms as one contiguous text, mapping the
 * file when there is a descriptor.
 */
#include "readers/reader_input.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "readers/stdin_buffer.hpp"

namespace velmor::readers {

std::optional<const char*> compression_of(std::string_view head) {
  // char may be signed, and a byte such as 0x8b would then compare as negative and never match.
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(head[i]); };
  if (head.size() >= 2 && at(0) == 0x1f && at(1) == 0x8b) return "gzip";
  if (head.size() >= 4 && at(0) == 0x28 && at(1) == 0xb5 && at(2) == 0x2f && at(3) == 0xfd) return "zstd";
  // 0x78 alone is the letter x, with which plain text may well begin, so the second byte has to
  // match too.
  if (head.size() >= 2 && at(0) == 0x78 && (at(1) == 0x01 || at(1) == 0x5e || at(1) == 0x9c || at(1) == 0xda))
    return "zlib";
  return std::nullopt;
}

Result<OpenedInput> OpenedInput::open(const ReaderInput& input) {
  OpenedInput opened;
  if (std::holds_alternative<input::Stdin>(input)) {
    opened.bytes_ = stdin_bytes();
    opened.label_ = "standard input";
    return opened;
  }
  const std::string& path = std::get<input::File>(input).path;
  opened.label_ = path;
  opened.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // On this and the later error returns the destructor of opened closes a descriptor that was
  // obtained.
  if (opened.fd_ < 0) return os_error(errno);
  struct stat st;
  if (::fstat(opened.fd_, &st) != 0) return os_error(errno);
  if (has_real_size(opened.fd_)) {
    opened.file_size_ = static_cast<std::size_t>(st.st_size);
    return opened;
  }
  // Pipes, devices and the kernel's files cannot be read at offsets: take their bytes first.
  auto bytes = read_descriptor(opened.fd_);
  if (!bytes.ok()) return std::move(bytes).error();
  ::close(opened.fd_);
  // From here on the input counts as memory; the descriptor must not be closed again by the
  // destructor.
  opened.fd_ = -1;
  opened.owned_ = std::make_shared<const std::string>(std::move(*bytes));
  opened.bytes_ = *opened.owned_;
  return opened;
}

// bytes_ may point into the string behind owned_. Moving the shared pointer leaves that string
// where it is, so the copied view stays valid. The source gives up its descriptor, so only one
// object closes it.
OpenedInput::OpenedInput(OpenedInput&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      file_size_(other.file_size_),
      bytes_(other.bytes_),
      owned_(std::move(other.owned_)),
      label_(std::move(other.label_)) {}

OpenedInput& OpenedInput::operator=(OpenedInput&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    file_size_ = other.file_size_;
    bytes_ = other.bytes_;
    owned_ = std::move(other.owned_);
    label_ = std::move(other.label_);
  }
  return *this;
}

OpenedInput::~OpenedInput() {
  if (fd_ >= 0) ::close(fd_);
}

engine::ByteSource OpenedInput::source() const {
  return fd_ >= 0 ? engine::ByteSource::file(fd_, file_size_) : engine::ByteSource::memory(bytes_);
}

std::optional<std::string_view> OpenedInput::bytes() const {
  if (fd_ >= 0) return std::nullopt;
  return bytes_;
}

// Without owned bytes the result has an address but no owner, so holding it keeps nothing alive.
std::shared_ptr<const void> OpenedInput::keep_alive() const {
  if (owned_) return owned_;
  // Standard input is read once and kept until the process ends.
  return std::shared_ptr<const void>(std::shared_ptr<const void>(), bytes_.data());
}

Result<std::string> OpenedInput::head(std::size_t n) const {
  std::string out(std::min(n, size()), '\0');
  long got = source().read_at(out.data(), out.size(), 0);
  if (got < 0) return os_error(errno);
  // The read may return fewer bytes than asked for, and the zero filling must not pass for input.
  out.resize(static_cast<std::size_t>(got));
  return out;
}

Result<WholeText> WholeText::of(const OpenedInput& input) {
  WholeText whole;
  if (auto bytes = input.bytes()) {
    // Only a view: the memory behind the input has to outlive this text.
    whole.text_ = *bytes;
    return whole;
  }
  // mmap refuses a length of zero, so an empty file is answered with the empty text.
  if (input.size() == 0) return whole;
  void* at = ::mmap(nullptr, input.size(), PROT_READ, MAP_PRIVATE, input.fd(), 0);
  if (at == MAP_FAILED) return os_error(errno);
  ::madvise(at, input.size(), MADV_SEQUENTIAL);
  whole.mapping_ = at;
  whole.text_ = std::string_view(static_cast<const char*>(at), input.size());
  return whole;
}

WholeText::WholeText(WholeText&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)), text_(std::exchange(other.text_, {})) {}

WholeText::~WholeText() {
  // The length of the mapping is kept only as the size of text_, so text_ must go on covering the
  // whole mapping.
  if (mapping_) ::munmap(mapping_, text_.size());
}

}  // namespace velmor::readers
