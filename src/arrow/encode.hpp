#pragma once
// Turns C data interface arrays into the nodes and buffers of one record batch body. Internal.

#include <map>
#include <vector>

#include "arrow/field.hpp"
#include "arrow/metadata.hpp"

namespace velmor::arrow {

struct Piece {
  const uint8_t* data = nullptr;
  int64_t size = 0;
};

struct EncodedBody {
  int64_t length = 0;
  std::vector<fb::FieldNode> nodes;
  std::vector<Piece> buffers;
  std::vector<int64_t> variadic_counts;
  std::vector<std::vector<uint8_t>> owned;  // copies made while encoding (rebased offsets, shifted bits, views)
};

// A dictionary seen while encoding a batch: its value field and the array that holds it.
struct DictionaryInput {
  const Field* values = nullptr;
  const ArrowArray* array = nullptr;
};

class BodyEncoder {
public:
  BodyEncoder(bool text_as_view, std::map<int64_t, DictionaryInput>* dictionaries)
      : text_as_view_(text_as_view), dictionaries_(dictionaries) {}

  // Encodes rows [offset, offset + length) of `array`, where offset already includes array.offset.
  Status encode(const Field& field, const ArrowArray& array, int64_t offset, int64_t length, EncodedBody& out,
                int depth = 0);

private:
  Status encode_values(const Field& field, const ArrowArray& a, int64_t off, int64_t len, EncodedBody& out, int depth);
  Status encode_text_as_view(const Field& field, const ArrowArray& a, int64_t off, int64_t len, EncodedBody& out);

  bool text_as_view_;
  std::map<int64_t, DictionaryInput>* dictionaries_;
};

// The field as written: with text_as_view, utf8 and large utf8 become utf8 view.
Field output_field(const Field& field, bool text_as_view);

}  // namespace velmor::arrow
