#pragma once
// Bitmap and little helpers shared by the reader and the writer. Internal to the arrow module.

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

namespace velmor::arrow {

inline bool get_bit(const uint8_t* bits, int64_t i) { return (bits[i >> 3] >> (i & 7)) & 1; }

inline int64_t bitmap_bytes(int64_t bits) { return (bits + 7) / 8; }

inline int64_t pad8(int64_t n) { return (n + 7) & ~int64_t{7}; }

// Set bits in [offset, offset + length).
int64_t count_set_bits(const uint8_t* bits, int64_t offset, int64_t length);

// Copies bits [offset, offset + length) to the start of `out` (bitmap_bytes(length) bytes).
void copy_bits(const uint8_t* bits, int64_t offset, int64_t length, uint8_t* out);

inline std::optional<int64_t> checked_add(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
  return r;
}

inline std::optional<int64_t> checked_mul(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}

template <typename T>
T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

}  // namespace velmor::arrow
