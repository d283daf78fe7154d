#pragma once
// IPC metadata (flatbuffers) <-> our schema. Internal to the arrow module.

#include "arrow/field.hpp"
#include "file_generated.h"
#include "message_generated.h"

namespace velmor::arrow {

namespace fb = velmor::arrow_fb;

// The flatbuffers verifier checks a vector's length prefix but not where 8-byte elements start; reading a
// misaligned one would be undefined, so damaged metadata is caught here.
template <typename V>
bool elements_aligned(const V* vector) {
  return !vector || vector->size() == 0 || reinterpret_cast<uintptr_t>(vector->data()) % 8 == 0;
}

flatbuffers::Offset<fb::Schema> build_schema(flatbuffers::FlatBufferBuilder& b, const Schema& schema);
Result<Schema> schema_from_fb(const fb::Schema* schema);

}  // namespace velmor::arrow
