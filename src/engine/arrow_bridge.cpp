#include "engine/arrow_bridge.hpp"

#include <algorithm>
#include <cerrno>

#include "duckdb/common/arrow/arrow_converter.hpp"
#include "duckdb/common/arrow/arrow_wrapper.hpp"
#include "duckdb/common/arrow/result_arrow_wrapper.hpp"
#include "duckdb/function/table/arrow.hpp"
#include "engine/duck.hpp"

namespace velmor::engine {

namespace {

// A DuckDB result stream together with the connection it must keep to itself while it is read.
struct OwnedStream {
  std::unique_ptr<duckdb::Connection> connection;
  duckdb::ResultArrowArrayStreamWrapper* inner = nullptr;
  std::vector<std::string> names;  // ours: SQL cannot spell every name (the empty one)
};

// The schema DuckDB made, with our column names, which live as long as the schema does.
struct RenamedSchema {
  void (*release)(ArrowSchema*);
  void* private_data;
  std::vector<std::string> names;
};

void renamed_release(ArrowSchema* schema) {
  if (!schema->release) return;
  auto* r = static_cast<RenamedSchema*>(schema->private_data);
  schema->release = r->release;
  schema->private_data = r->private_data;
  schema->release(schema);
  delete r;
}

int owned_get_schema(ArrowArrayStream* s, ArrowSchema* out) {
  auto* o = static_cast<OwnedStream*>(s->private_data);
  int rc = o->inner->stream.get_schema(&o->inner->stream, out);
  if (rc != 0) return rc;
  auto* r = new RenamedSchema{out->release, out->private_data, o->names};
  for (int64_t i = 0; i < out->n_children && static_cast<std::size_t>(i) < r->names.size(); ++i)
    out->children[i]->name = r->names[static_cast<std::size_t>(i)].c_str();
  out->release = renamed_release;
  out->private_data = r;
  return 0;
}

int owned_get_next(ArrowArrayStream* s, ArrowArray* out) {
  auto* o = static_cast<OwnedStream*>(s->private_data);
  return o->inner->stream.get_next(&o->inner->stream, out);
}

const char* owned_last_error(ArrowArrayStream* s) {
  auto* o = static_cast<OwnedStream*>(s->private_data);
  return o->inner->stream.get_last_error(&o->inner->stream);
}

void owned_release(ArrowArrayStream* s) {
  if (!s->release) return;
  auto* o = static_cast<OwnedStream*>(s->private_data);
  if (o->inner) o->inner->stream.release(&o->inner->stream);  // deletes the wrapper and its result
  delete o;
  s->release = nullptr;
}

// arrow_scan_dumb asks a factory (here: the stream itself) for the schema and for one stream to scan.
void factory_schema(ArrowArrayStream* stream, ArrowSchema& schema) {
  if (stream->get_schema(stream, &schema) != 0) throw duckdb::InvalidInputException("the Arrow stream has no schema");
}

duckdb::unique_ptr<duckdb::ArrowArrayStreamWrapper> factory_produce(uintptr_t factory, duckdb::ArrowStreamParameters&) {
  auto* stream = reinterpret_cast<ArrowArrayStream*>(factory);
  if (!stream->release) throw duckdb::InvalidInputException("the Arrow stream was read already");
  auto wrapper = duckdb::make_uniq<duckdb::ArrowArrayStreamWrapper>();
  wrapper->arrow_array_stream = *stream;  // the wrapper releases it now
  stream->release = nullptr;
  return wrapper;
}

struct StreamColumn {
  std::string name;
  bool null_type = false;  // DuckDB stores these as integers; our metadata keeps them null-typed
};

std::vector<StreamColumn> schema_columns(ArrowArrayStream* stream) {
  ArrowSchema schema{};
  std::vector<StreamColumn> columns;
  if (stream->get_schema(stream, &schema) != 0) return columns;
  for (int64_t i = 0; i < schema.n_children; ++i) {
    const ArrowSchema& child = *schema.children[i];
    columns.push_back({child.name ? child.name : "", child.format && std::string_view(child.format) == "n"});
  }
  if (schema.release) schema.release(&schema);
  return columns;
}

// Releases a stream handed over to us, on every path.
struct StreamGuard {
  ArrowArrayStream* s;
  ~StreamGuard() {
    if (s->release) s->release(s);
  }
};

// A relation on this thread's connection that scans the stream (taking it over) when it runs.
duckdb::shared_ptr<duckdb::Relation> stream_scan(ArrowArrayStream* stream) {
  return detail::connection().TableFunction(
      "arrow_scan_dumb", {duckdb::Value::POINTER(reinterpret_cast<uintptr_t>(stream)),
                          duckdb::Value::POINTER(reinterpret_cast<uintptr_t>(&factory_produce)),
                          duckdb::Value::POINTER(reinterpret_cast<uintptr_t>(&factory_schema))});
}

// A series already converted to Arrow batches; the schema is made afresh for every caller that asks.
struct SeriesStream {
  duckdb::vector<duckdb::LogicalType> types;
  duckdb::vector<std::string> names{""};
  duckdb::ClientProperties properties;
  std::vector<ArrowArray> batches;
  std::size_t next = 0;
  std::string error;

  ~SeriesStream() {
    for (std::size_t i = next; i < batches.size(); ++i)
      if (batches[i].release) batches[i].release(&batches[i]);
  }
};

int series_get_schema(ArrowArrayStream* s, ArrowSchema* out) {
  auto* o = static_cast<SeriesStream*>(s->private_data);
  try {
    duckdb::ArrowConverter::ToArrowSchema(out, o->types, o->names, o->properties);
    return 0;
  } catch (const std::exception& e) {
    o->error = e.what();
    return EIO;
  }
}

int series_get_next(ArrowArrayStream* s, ArrowArray* out) {
  auto* o = static_cast<SeriesStream*>(s->private_data);
  if (o->next == o->batches.size()) {
    out->release = nullptr;  // the end of the stream
    return 0;
  }
  *out = o->batches[o->next++];
  return 0;
}

const char* series_last_error(ArrowArrayStream* s) {
  return static_cast<SeriesStream*>(s->private_data)->error.c_str();
}

void series_release(ArrowArrayStream* s) {
  if (!s->release) return;
  delete static_cast<SeriesStream*>(s->private_data);
  s->release = nullptr;
}

// Converts the values batch by batch; throws what DuckDB throws for a value that does not fit.
void fill_series(const Series& series, SeriesStream& out) {
  duckdb::DataChunk chunk;
  chunk.Initialize(duckdb::Allocator::DefaultAllocator(), out.types);
  const auto& type = out.types[0];
  for (std::size_t start = 0; start < series.values.size(); start += STANDARD_VECTOR_SIZE) {
    std::size_t n = std::min<std::size_t>(STANDARD_VECTOR_SIZE, series.values.size() - start);
    chunk.Reset();
    for (std::size_t i = 0; i < n; ++i) chunk.SetValue(0, i, detail::value_to_duck(series.values[start + i], type));
    chunk.SetCardinality(n);
    ArrowArray array{};
    duckdb::ArrowConverter::ToArrowArray(chunk, &array, out.properties, {});
    out.batches.push_back(array);
  }
}

}  // namespace

Status export_series_stream(const Series& series, ArrowArrayStream* out) {
  try {
    auto owned = std::make_unique<SeriesStream>();
    owned->types.push_back(detail::to_duck(series.dtype));
    owned->properties = detail::connection().context->GetClientProperties();
    // DuckDB's lossless forms (the bool8 and hugeint extensions) are not written consistently inside nested
    // types, so signed 128-bit integers travel in their standard form, Decimal(38, 0).
    owned->properties.arrow_lossless_conversion = false;
    fill_series(series, *owned);
    out->get_schema = series_get_schema;
    out->get_next = series_get_next;
    out->get_last_error = series_last_error;
    out->release = series_release;
    out->private_data = owned.release();
  } catch (const std::exception& e) {
    return detail::error_of(e);
  }
  return ok_status();
}

Result<Series> import_series_stream(ArrowArrayStream* stream) {
  StreamGuard release{stream};
  if (schema_columns(stream).size() != 1) return Error("a series is a stream of exactly one column");
  try {
    auto relation = stream_scan(stream);
    auto result = relation->Execute();
    if (result->HasError()) return detail::error_of(result->GetErrorObject());
    Series series{detail::from_duck(result->types[0]), {}};
    while (auto chunk = result->Fetch()) {
      if (chunk->size() == 0) break;
      for (duckdb::idx_t row = 0; row < chunk->size(); ++row)
        series.values.push_back(detail::value_from_vector(chunk->data[0], row, series.dtype));
    }
    if (result->HasError()) return detail::error_of(result->GetErrorObject());
    return series;
  } catch (const std::exception& e) {
    return detail::error_of(e);
  }
}

Status export_arrow_stream(const Frame& frame, ArrowArrayStream* out, std::size_t batch_rows) {
  const auto& d = detail::FrameAccess::data(frame);
  if (frame.width() == 0) return Error("a frame without columns has no Arrow form");
  std::string list;
  for (std::size_t i = 0; i < frame.width(); ++i)
    list += (i ? ", " : "") + detail::quote_identifier(d.stored[i]);
  try {
    auto owned = std::make_unique<OwnedStream>();
    owned->connection = std::make_unique<duckdb::Connection>(detail::database());
    for (const auto& c : d.columns) owned->names.push_back(c.name);
    auto result = owned->connection->SendQuery("SELECT " + list + " FROM " + d.table->qualified());
    if (result->HasError()) return detail::error_of(result->GetErrorObject());
    owned->inner = new duckdb::ResultArrowArrayStreamWrapper(std::move(result), batch_rows);
    out->get_schema = owned_get_schema;
    out->get_next = owned_get_next;
    out->get_last_error = owned_last_error;
    out->release = owned_release;
    out->private_data = owned.release();
  } catch (const std::exception& e) {
    return detail::error_of(e);
  }
  return ok_status();
}

Result<Frame> import_arrow_stream(ArrowArrayStream* stream) {
  StreamGuard release{stream};
  release_dropped_tables();
  auto names = schema_columns(stream);
  if (names.empty()) return Frame();
  std::string table = detail::new_table_name();
  try {
    auto relation = stream_scan(stream);
    const auto& columns = relation->Columns();
    duckdb::vector<std::string> projection;
    std::vector<std::string> stored;
    Schema schema;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      stored.push_back(detail::stored_name(i));
      projection.push_back("#" + std::to_string(i + 1) + " AS " + stored.back());
      DataType dtype = i < names.size() && names[i].null_type ? DataType(TypeId::Null) : detail::from_duck(columns[i].Type());
      schema.push_back({i < names.size() ? names[i].name : columns[i].Name(), std::move(dtype)});
    }
    relation->Project(projection)->Create(detail::FRAME_SCHEMA, table);
    auto height = detail::count_rows(std::string(detail::FRAME_SCHEMA) + "." + table);
    if (!height.ok()) return std::move(height).error();
    return detail::adopt_table(std::move(table), std::move(schema), std::move(stored), *height);
  } catch (const std::exception& e) {
    return detail::error_of(e);
  }
}

}  // namespace velmor::engine
