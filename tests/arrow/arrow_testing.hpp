#pragma once
// Test helpers: C data interface arrays built from plain values, and a renderer that reads C data arrays
// back into text on its own, so that tests compare values, not our reader's view of them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arrow/ipc.hpp"

namespace velmor::arrow::testing {

using Bits = std::vector<std::optional<bool>>;

// One column (or child) before it is handed over as C structs. An absent buffer is std::nullopt.
struct Col {
  std::string format;
  std::string name;
  int64_t flags = ARROW_FLAG_NULLABLE;
  int64_t length = 0;
  int64_t null_count = 0;
  int64_t offset = 0;
  std::vector<std::optional<std::vector<uint8_t>>> buffers;
  std::vector<Col> children;
  std::shared_ptr<Col> dictionary;
  KeyValues metadata;

  Col named(std::string n) && {
    name = std::move(n);
    return std::move(*this);
  }
};

template <typename T>
Col prim(std::string format, const std::vector<std::optional<T>>& values);
Col bools(const std::vector<std::optional<bool>>& values);
// format "u", "U", "z" or "Z"
Col strings(std::string format, const std::vector<std::optional<std::string>>& values);
// format "vu" or "vz"; long values spread over two data buffers
Col views(std::string format, const std::vector<std::optional<std::string>>& values);
Col fixed_binary(int width, const std::vector<std::optional<std::string>>& values);
Col nulls(int64_t n);
// format "+l" or "+L"; sizes of nullopt are null lists
Col list(std::string format, const std::vector<std::optional<int64_t>>& sizes, Col child);
Col fixed_list(int n, const std::vector<std::optional<bool>>& valid, Col child);
Col structure(std::vector<Col> children, const std::vector<std::optional<bool>>& valid);
Col map(const std::vector<std::optional<int64_t>>& sizes, Col keys, Col values);
Col dictionary(Col indices, Col values);

// Moves a batch (a struct of the columns) into C structs.
void to_c(std::vector<Col> columns, int64_t length, ArrowSchema* schema, ArrowArray* array);

struct Batch {
  OwnedSchema schema;
  OwnedArray array;
};
Batch make_batch(std::vector<Col> columns);

// Every row of a struct array as text, e.g. {a: 1, b: "x", c: null}.
std::vector<std::string> render(const ArrowSchema& schema, const ArrowArray& array);
std::vector<std::string> render(const IpcTable& table);
// Column formats of a struct schema, e.g. "a:i b:vu".
std::string describe(const ArrowSchema& schema);

// Decodes C data interface metadata.
KeyValues metadata_of(const char* metadata);

std::vector<uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace velmor::arrow::testing
