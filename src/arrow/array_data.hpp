#pragma once
// Decoded arrays as the reader holds them before handing them out as C data interface arrays. Internal.

#include <memory>
#include <vector>

#include "arrow/field.hpp"

namespace velmor::arrow {

struct Buf {
  const uint8_t* data = nullptr;
  int64_t size = 0;
  std::shared_ptr<const void> owner;
};

// Buffers are in C data interface order (for views: validity, views, the data buffers, their sizes).
struct ArrayData {
  int64_t length = 0;
  int64_t null_count = 0;
  std::vector<Buf> buffers;
  std::vector<std::shared_ptr<const ArrayData>> children;
  std::shared_ptr<const ArrayData> dictionary;
};

using ArrayPtr = std::shared_ptr<const ArrayData>;

struct DecodedBatch {
  int64_t length = 0;
  std::vector<ArrayPtr> columns;
};

// Fills `out` as a struct array of the first `length` rows of the batch (length <= batch.length).
void export_batch(const DecodedBatch& batch, int64_t length, ArrowArray* out);

}  // namespace velmor::arrow
