#pragma once
// POSIX shared-memory objects that only their owner can use: created with mode 0600, refused when opened
// with another owner or mode, mapped whole.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "util/error.hpp"

namespace velmor::misc::ipc::shm {

// An open shared-memory object. Move-only; closes its descriptor.
class Object {
public:
  // Creates a new object; fails with `exists` set when the name is taken.
  static Result<Object> create(const std::string& name, bool* exists = nullptr);
  // Opens an existing object; fails with `missing` set when there is none. Checks owner, type and mode; an
  // object of another user fails with `foreign` set and the error "<path> belongs to uid <N>".
  static Result<Object> open(const std::string& name, bool writable, bool* missing = nullptr, bool* foreign = nullptr);

  Object() = default;
  Object(Object&& other) noexcept;
  Object& operator=(Object&& other) noexcept;
  ~Object();

  int fd() const { return fd_; }
  ino_t inode() const { return inode_; }
  const std::string& name() const { return name_; }

  Result<std::size_t> size() const;
  Status resize(std::size_t size);
  // Reserves backing store so that writing the range cannot fault for lack of memory.
  Status reserve(std::size_t offset, std::size_t length);

private:
  Object(int fd, ino_t inode, std::string name) : fd_(fd), inode_(inode), name_(std::move(name)) {}
  int fd_ = -1;
  ino_t inode_ = 0;
  std::string name_;
};

// A mapping of a whole object. Move-only; unmaps itself.
class Mapping {
public:
  static Result<Mapping> map(const Object& object, std::size_t size, bool writable);

  Mapping() = default;
  Mapping(Mapping&& other) noexcept;
  Mapping& operator=(Mapping&& other) noexcept;
  ~Mapping();

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// Removes the name; a name that is already gone counts as removed.
Status remove(const std::string& name);
// Removes the name only while it still refers to the object with this inode.
void remove_if_same(const std::string& name, ino_t inode);

}  // namespace velmor::misc::ipc::shm
