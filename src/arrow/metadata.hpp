#pragma once
// IPC metadata (flatbuffers) <-> our schema. Internal to the arrow module.

#include "arrow/field.hpp"
#include "message_generated.h"
#include "file_generated.h"

namespace velmor::arrow {

namespace fb = velmor::arrow_fb;

flatbuffers::Offset<fb::Schema> build_schema(flatbuffers::FlatBufferBuilder& b, const Schema& schema);
Result<Schema> schema_from_fb(const fb::Schema* schema);

}  // namespace velmor::arrow
