#pragma once
// Owning handles for C data interface structs: the release callback runs once, when the handle is destroyed,
// unless the struct was moved out first.

#include "arrow/c_data.hpp"

namespace velmor::arrow {

template <typename T>
class Owned {
public:
  Owned() { c_.release = nullptr; }
  // Takes over `c`; `c` is marked released.
  explicit Owned(T* c) : c_(*c) { c->release = nullptr; }
  Owned(Owned&& other) noexcept : c_(other.c_) { other.c_.release = nullptr; }
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      reset();
      c_ = other.c_;
      other.c_.release = nullptr;
    }
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }

  T* get() { return &c_; }
  const T* get() const { return &c_; }
  T* operator->() { return &c_; }
  const T* operator->() const { return &c_; }
  bool valid() const { return c_.release != nullptr; }

  // Moves the struct into `out`, which becomes its owner.
  void move_to(T* out) {
    *out = c_;
    c_.release = nullptr;
  }
  void reset() {
    if (c_.release) c_.release(&c_);
    c_.release = nullptr;
  }

private:
  T c_;
};

using OwnedSchema = Owned<ArrowSchema>;
using OwnedArray = Owned<ArrowArray>;
using OwnedStream = Owned<ArrowArrayStream>;

}  // namespace velmor::arrow
