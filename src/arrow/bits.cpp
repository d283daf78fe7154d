/*
 * Counts and copies bit ranges that may start in the middle of a byte, with the lowest bit of each
 * byte first.
 */
#include "arrow/bits.hpp"

namespace velmor::arrow {

int64_t count_set_bits(const uint8_t* bits, int64_t offset, int64_t length) {
  int64_t count = 0;
  int64_t i = offset;
  const int64_t end = offset + length;
  // Single bits up to a byte boundary, then words, bytes and the rest: offset 5, length 70 takes
  // bits 5-7, one word for 8-71, then 72-74.
  for (; i < end && (i & 7) != 0; ++i) count += get_bit(bits, i);
  for (; i + 64 <= end; i += 64) count += std::popcount(load<uint64_t>(bits + (i >> 3)));
  for (; i + 8 <= end; i += 8) count += std::popcount(static_cast<unsigned>(bits[i >> 3]));
  for (; i < end; ++i) count += get_bit(bits, i);
  return count;
}

void copy_bits(const uint8_t* bits, int64_t offset, int64_t length, uint8_t* out) {
  const int64_t n = bitmap_bytes(length);
  if ((offset & 7) == 0) {
    std::memcpy(out, bits + (offset >> 3), static_cast<size_t>(n));
    return;
  }
  std::memset(out, 0, static_cast<size_t>(n));
  for (int64_t i = 0; i < length; ++i)
    if (get_bit(bits, offset + i)) out[i >> 3] |= static_cast<uint8_t>(1u << (i & 7));
}

}  // namespace velmor::arrow
