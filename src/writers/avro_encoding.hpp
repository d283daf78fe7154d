#pragma once
// Avro's binary encoding and the schema of a frame (see avro_writer.hpp for the type mapping).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/frame.hpp"
#include "engine/row_batches.hpp"

namespace velmor::writers::avro {

// Zig-zag varints: int and long share the form.
void append_long(std::string& out, std::int64_t v);
// A length, then the bytes (bytes and string).
void append_bytes(std::string& out, std::string_view bytes);

// A valid Avro name, [A-Za-z_][A-Za-z0-9_]*: every other character becomes '_', and a name that would start with
// a digit (or be empty) gets a '_' before it.
std::string field_name(std::string_view name);
// Valid and distinct names for the fields of one record, in order: a name taken by an earlier field gets "_2",
// "_3", ... after it.
std::vector<std::string> field_names(const std::vector<std::string>& names);

// The JSON text of the record schema, one field per column under the given names, made valid Avro names; a field
// whose name changed carries the original as its "doc", so that nothing of it is lost.
std::string record_schema(const engine::Schema& schema, const std::vector<std::string>& names);

// Encodes rows of frames of one schema; thread-safe (it keeps no state while encoding).
class RowEncoder {
public:
  explicit RowEncoder(const engine::Schema& schema);
  void append_rows(std::string& out, const engine::RowBatch& batch) const;

private:
  std::vector<engine::DataType> types_;
};

}  // namespace velmor::writers::avro
