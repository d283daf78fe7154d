// Decoded arrays handed out through the C data interface. Each exported struct keeps the decoded data alive
// through a shared reference, so batches, dictionaries and children may be released in any order, and a
// consumer may move children out before releasing the parent.

#include <memory>

#include "arrow/array_data.hpp"
#include "arrow/bits.hpp"
#include "arrow/ipc.hpp"

namespace velmor::arrow {

namespace {

// Stands in for empty buffers: consumers may read the first offset of an empty array.
alignas(64) constexpr uint8_t kEmpty[64] = {};

struct ArrayPrivate {
  ArrayPtr data;
  std::vector<ArrayPtr> batch_columns;  // the top-level struct of a batch has no ArrayData of its own
  std::vector<const void*> buffers;
  std::vector<ArrowArray> child_structs;
  std::vector<ArrowArray*> child_ptrs;
  ArrowArray dictionary_struct;
};

void release_array(ArrowArray* a) {
  auto* p = static_cast<ArrayPrivate*>(a->private_data);
  for (ArrowArray* child : p->child_ptrs)
    if (child->release) child->release(child);
  if (a->dictionary && a->dictionary->release) a->dictionary->release(a->dictionary);
  delete p;
  a->release = nullptr;
}

int64_t null_count_of(const ArrayData& d, int64_t length) {
  if (length == d.length || d.null_count == 0) return d.null_count;
  if (d.buffers.empty()) return length;  // the null type
  const Buf& validity = d.buffers[0];
  return validity.data ? length - count_set_bits(validity.data, 0, length) : 0;
}

void export_array(const ArrayPtr& data, int64_t length, ArrowArray* out);

void finish(std::unique_ptr<ArrayPrivate> p, int64_t length, int64_t null_count, ArrowArray* out) {
  out->length = length;
  out->null_count = null_count;
  out->offset = 0;
  out->n_buffers = static_cast<int64_t>(p->buffers.size());
  out->buffers = p->buffers.empty() ? nullptr : p->buffers.data();
  out->n_children = static_cast<int64_t>(p->child_ptrs.size());
  out->children = p->child_ptrs.empty() ? nullptr : p->child_ptrs.data();
  out->release = release_array;
  out->private_data = p.release();
}

void export_array(const ArrayPtr& data, int64_t length, ArrowArray* out) {
  auto p = std::make_unique<ArrayPrivate>();
  p->data = data;
  for (size_t i = 0; i < data->buffers.size(); ++i) {
    const Buf& b = data->buffers[i];
    // A validity bitmap is absent when nothing is null; any other buffer is always there.
    p->buffers.push_back(b.data ? b.data : (i == 0 && data->null_count == 0 ? nullptr : kEmpty));
  }
  p->child_structs.resize(data->children.size());
  for (size_t i = 0; i < data->children.size(); ++i) {
    const ArrayPtr& child = data->children[i];
    export_array(child, child->length, &p->child_structs[i]);
    p->child_ptrs.push_back(&p->child_structs[i]);
  }
  out->dictionary = nullptr;
  if (data->dictionary) {
    export_array(data->dictionary, data->dictionary->length, &p->dictionary_struct);
    out->dictionary = &p->dictionary_struct;
  }
  const int64_t nulls = null_count_of(*data, length);
  finish(std::move(p), length, nulls, out);
}

}  // namespace

void export_batch(const DecodedBatch& batch, int64_t length, ArrowArray* out) {
  auto p = std::make_unique<ArrayPrivate>();
  p->batch_columns = batch.columns;
  p->buffers.push_back(nullptr);
  p->child_structs.resize(batch.columns.size());
  for (size_t i = 0; i < batch.columns.size(); ++i) {
    export_array(batch.columns[i], length, &p->child_structs[i]);
    p->child_ptrs.push_back(&p->child_structs[i]);
  }
  out->dictionary = nullptr;
  finish(std::move(p), length, 0, out);
}

int64_t IpcTable::num_rows() const {
  int64_t n = 0;
  for (const OwnedArray& b : batches) n += b->length;
  return n;
}

namespace {

struct StreamPrivate {
  IpcTable table;
  size_t next = 0;
};

int stream_get_schema(ArrowArrayStream* s, ArrowSchema* out) {
  auto* p = static_cast<StreamPrivate*>(s->private_data);
  // The stream keeps its own copy: hand out a fresh one each time.
  auto schema = schema_from_c(*p->table.schema.get());
  if (!schema) return EINVAL;
  export_schema(*schema, out);
  return 0;
}

int stream_get_next(ArrowArrayStream* s, ArrowArray* out) {
  auto* p = static_cast<StreamPrivate*>(s->private_data);
  if (p->next >= p->table.batches.size()) {
    out->release = nullptr;
    return 0;
  }
  p->table.batches[p->next++].move_to(out);
  return 0;
}

const char* stream_last_error(ArrowArrayStream*) { return nullptr; }

void stream_release(ArrowArrayStream* s) {
  delete static_cast<StreamPrivate*>(s->private_data);
  s->release = nullptr;
}

}  // namespace

void export_stream(IpcTable table, ArrowArrayStream* out) {
  auto p = std::make_unique<StreamPrivate>();
  p->table = std::move(table);
  out->get_schema = stream_get_schema;
  out->get_next = stream_get_next;
  out->get_last_error = stream_last_error;
  out->release = stream_release;
  out->private_data = p.release();
}

}  // namespace velmor::arrow
