#pragma once
// Body buffer codecs of the IPC format: LZ4 frames and ZSTD frames. Internal to the arrow module.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "arrow/ipc.hpp"
#include "util/error.hpp"

namespace velmor::arrow {

// Memory owned by a shared handle; 16-byte aligned, as operator new[] gives it.
struct OwnedBytes {
  std::unique_ptr<uint8_t[]> data;
  int64_t size = 0;
};

Result<std::vector<uint8_t>> compress(Compression codec, std::span<const uint8_t> input);
// Decompresses one whole frame; `expected` is the size the writer stated. Memory grows with the output
// actually produced, so a frame that lies about its size cannot make the reader allocate what it claims.
Result<OwnedBytes> decompress(Compression codec, std::span<const uint8_t> input, int64_t expected);

}  // namespace velmor::arrow
