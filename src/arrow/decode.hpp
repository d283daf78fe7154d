#pragma once
// One record batch body, checked against its metadata and decoded into arrays. Internal.

#include <map>
#include <optional>

#include "arrow/array_data.hpp"
#include "arrow/metadata.hpp"

namespace velmor::arrow {

struct BatchInput {
  const fb::RecordBatch* batch = nullptr;
  Buf body;
  const ReadOptions* options = nullptr;
  const std::map<int64_t, ArrayPtr>* dictionaries = nullptr;
};

Result<DecodedBatch> decode_batch(const std::vector<Field>& fields, const BatchInput& input);

// Appends `delta` to `base` (a dictionary and its delta batch); only for types without children.
Result<ArrayPtr> concat_dictionary(const Field& values, const ArrayPtr& base, const ArrayPtr& delta);

}  // namespace velmor::arrow
