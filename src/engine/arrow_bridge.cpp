#include "engine/arrow_bridge.hpp"

#include <algorithm>
#include <cerrno>
#include <optional>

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
  std::shared_ptr<const void> table;  // what keeps the streamed table alive
  duckdb::ResultArrowArrayStreamWrapper* inner = nullptr;
  std::vector<std::string> names;    // ours: SQL cannot spell every name (the empty one)
  std::vector<std::string> formats;  // per column, ours where the engine's misses a zone; empty: the engine's
};

// The schema DuckDB made, with our column names and formats, which live as long as the schema does.
struct RenamedSchema {
  void (*release)(ArrowSchema*);
  void* private_data;
  std::vector<std::string> names;
  std::vector<std::string> formats;
};

// The Arrow format of a zoned datetime of ours: the engine stores the zone of none but microseconds.
std::string zoned_format(const DataType& type) {
  if (type.id() != TypeId::Datetime || !type.time_zone()) return "";
  const char unit = type.time_unit() == TimeUnit::Nanoseconds    ? 'n'
                    : type.time_unit() == TimeUnit::Milliseconds ? 'm'
                                                                 : 'u';
  return std::string("ts") + unit + ":" + *type.time_zone();
}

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
  auto* r = new RenamedSchema{out->release, out->private_data, o->names, o->formats};
  for (int64_t i = 0; i < out->n_children && static_cast<std::size_t>(i) < r->names.size(); ++i) {
    auto k = static_cast<std::size_t>(i);
    out->children[i]->name = r->names[k].c_str();
    if (k < r->formats.size() && !r->formats[k].empty()) out->children[i]->format = r->formats[k].c_str();
  }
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

// What the engine keeps of an Arrow field: it reads a zoned timestamp as microseconds in UTC, so a zoned one in
// another unit is shown to it without its zone (the counts, in UTC either way, are then read exactly) and the zone
// stays with our type; seconds become milliseconds, the coarsest unit of ours.
struct FieldPlan {
  std::string name;
  bool null_type = false;             // DuckDB stores these as integers; our metadata keeps them null-typed
  std::optional<DataType> datetime;   // the field's own datetime type
  std::optional<std::string> format;  // the format the engine is shown instead of the field's
  std::vector<FieldPlan> children;
};

std::optional<TimeUnit> unit_of(char c) {
  switch (c) {
    case 'n': return TimeUnit::Nanoseconds;
    case 'u': return TimeUnit::Microseconds;
    case 'm':
    case 's': return TimeUnit::Milliseconds;
    default: return std::nullopt;
  }
}

FieldPlan plan_of(const ArrowSchema& field) {
  FieldPlan plan;
  plan.name = field.name ? field.name : "";
  std::string_view format = field.format ? field.format : "";
  plan.null_type = format == "n";
  if (format.size() >= 4 && format.starts_with("ts") && format[3] == ':') {
    if (auto unit = unit_of(format[2])) {
      std::string_view zone = format.substr(4);
      plan.datetime = DataType::datetime(*unit, zone.empty() ? std::nullopt : std::optional<std::string>(zone));
      if (!zone.empty() && format[2] != 'u') plan.format = std::string(format.substr(0, 4));
    }
  }
  if (!field.dictionary)
    for (int64_t i = 0; i < field.n_children; ++i) plan.children.push_back(plan_of(*field.children[i]));
  return plan;
}

std::vector<FieldPlan> schema_plans(ArrowArrayStream* stream) {
  ArrowSchema schema{};
  std::vector<FieldPlan> plans;
  if (stream->get_schema(stream, &schema) != 0) return plans;
  for (int64_t i = 0; i < schema.n_children; ++i) plans.push_back(plan_of(*schema.children[i]));
  if (schema.release) schema.release(&schema);
  return plans;
}

bool has_format_changes(const FieldPlan& plan) {
  if (plan.format) return true;
  for (const auto& c : plan.children)
    if (has_format_changes(c)) return true;
  return false;
}

// Our type of a column: the engine's, with each datetime as the field has it.
DataType kept_type(const FieldPlan& plan, const duckdb::LogicalType& type) {
  if (plan.datetime) return *plan.datetime;
  using duckdb::LogicalTypeId;
  switch (type.id()) {
    case LogicalTypeId::LIST:
    case LogicalTypeId::MAP:
      if (plan.children.size() != 1) break;
      return DataType::list(kept_type(plan.children[0], duckdb::ListType::GetChildType(type)));
    case LogicalTypeId::ARRAY:
      if (plan.children.size() != 1) break;
      return DataType::array(kept_type(plan.children[0], duckdb::ArrayType::GetChildType(type)),
                             duckdb::ArrayType::GetSize(type));
    case LogicalTypeId::STRUCT: {
      const auto& children = duckdb::StructType::GetChildTypes(type);
      if (plan.children.size() != children.size()) break;
      std::vector<Field> fields;
      for (std::size_t i = 0; i < children.size(); ++i)
        fields.push_back({children[i].first, kept_type(plan.children[i], children[i].second)});
      return DataType::structure(std::move(fields));
    }
    default: break;
  }
  return detail::from_duck(type);
}

// The type the column is stored as: the engine's, with each datetime in the unit of our type.
duckdb::LogicalType stored_type(const FieldPlan& plan, const duckdb::LogicalType& type) {
  if (plan.datetime) return detail::to_duck(*plan.datetime);
  using duckdb::LogicalType;
  using duckdb::LogicalTypeId;
  switch (type.id()) {
    case LogicalTypeId::LIST:
      if (plan.children.size() != 1) break;
      return LogicalType::LIST(stored_type(plan.children[0], duckdb::ListType::GetChildType(type)));
    case LogicalTypeId::MAP: {
      if (plan.children.size() != 1 || plan.children[0].children.size() != 2) break;
      const auto& entry = plan.children[0].children;
      return LogicalType::MAP(stored_type(entry[0], duckdb::MapType::KeyType(type)),
                              stored_type(entry[1], duckdb::MapType::ValueType(type)));
    }
    case LogicalTypeId::ARRAY:
      if (plan.children.size() != 1) break;
      return LogicalType::ARRAY(stored_type(plan.children[0], duckdb::ArrayType::GetChildType(type)),
                                duckdb::ArrayType::GetSize(type));
    case LogicalTypeId::STRUCT: {
      const auto& children = duckdb::StructType::GetChildTypes(type);
      if (plan.children.size() != children.size()) break;
      duckdb::child_list_t<LogicalType> stored;
      for (std::size_t i = 0; i < children.size(); ++i)
        stored.emplace_back(children[i].first, stored_type(plan.children[i], children[i].second));
      return LogicalType::STRUCT(std::move(stored));
    }
    default: break;
  }
  return type;
}

// A stream whose schema shows the engine the formats of the plans; the schema it hands out gets the field's own
// formats back before it is released.
struct ShownStream {
  ArrowArrayStream inner;
  std::vector<FieldPlan> plans;
};

struct ShownSchema {
  void (*release)(ArrowSchema*);
  void* private_data;
  std::vector<std::pair<ArrowSchema*, const char*>> originals;
};

void show_formats(ArrowSchema& field, const FieldPlan& plan, ShownSchema& shown) {
  if (plan.format) {
    shown.originals.emplace_back(&field, field.format);
    field.format = plan.format->c_str();
  }
  for (std::size_t i = 0; i < plan.children.size() && static_cast<int64_t>(i) < field.n_children; ++i)
    show_formats(*field.children[i], plan.children[i], shown);
}

void shown_schema_release(ArrowSchema* schema) {
  if (!schema->release) return;
  auto* shown = static_cast<ShownSchema*>(schema->private_data);
  for (auto [field, format] : shown->originals) field->format = format;
  schema->release = shown->release;
  schema->private_data = shown->private_data;
  schema->release(schema);
  delete shown;
}

int shown_get_schema(ArrowArrayStream* s, ArrowSchema* out) {
  auto* o = static_cast<ShownStream*>(s->private_data);
  int rc = o->inner.get_schema(&o->inner, out);
  if (rc != 0) return rc;
  auto* shown = new ShownSchema{out->release, out->private_data, {}};
  for (std::size_t i = 0; i < o->plans.size() && static_cast<int64_t>(i) < out->n_children; ++i)
    show_formats(*out->children[i], o->plans[i], *shown);
  out->release = shown_schema_release;
  out->private_data = shown;
  return 0;
}

int shown_get_next(ArrowArrayStream* s, ArrowArray* out) {
  auto* o = static_cast<ShownStream*>(s->private_data);
  return o->inner.get_next(&o->inner, out);
}

const char* shown_last_error(ArrowArrayStream* s) {
  auto* o = static_cast<ShownStream*>(s->private_data);
  return o->inner.get_last_error(&o->inner);
}

void shown_release(ArrowArrayStream* s) {
  if (!s->release) return;
  auto* o = static_cast<ShownStream*>(s->private_data);
  if (o->inner.release) o->inner.release(&o->inner);
  delete o;
  s->release = nullptr;
}

// Takes the stream over into `out`, which shows the engine the plans' formats.
void show_plans(ArrowArrayStream* stream, const std::vector<FieldPlan>& plans, ArrowArrayStream* out) {
  auto* o = new ShownStream{*stream, plans};
  stream->release = nullptr;
  out->get_schema = shown_get_schema;
  out->get_next = shown_get_next;
  out->get_last_error = shown_last_error;
  out->release = shown_release;
  out->private_data = o;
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
  return detail::connection().TableFunction("arrow_scan_dumb",
                                            {duckdb::Value::POINTER(reinterpret_cast<uintptr_t>(stream)),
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
  if (schema_plans(stream).size() != 1) return Error("a series is a stream of exactly one column");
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
  if (frame.width() == 0) return Error("a frame without columns has no Arrow form");
  auto whole = detail::whole_table(frame);
  if (!whole.ok()) return std::move(whole).error();
  const auto& d = **whole;
  std::string list;
  for (std::size_t i = 0; i < frame.width(); ++i) list += (i ? ", " : "") + detail::quote_identifier(d.stored[i]);
  try {
    auto owned = std::make_unique<OwnedStream>();
    owned->connection = std::make_unique<duckdb::Connection>(detail::database());
    owned->table = *whole;
    for (const auto& c : d.columns) {
      owned->names.push_back(c.name);
      owned->formats.push_back(zoned_format(c.dtype));
    }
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
  auto plans = schema_plans(stream);
  if (plans.empty()) return Frame();
  ArrowArrayStream shown{};
  StreamGuard release_shown{&shown};
  bool show = std::any_of(plans.begin(), plans.end(), has_format_changes);
  if (show) show_plans(stream, plans, &shown);
  std::string table = detail::new_table_name();
  try {
    auto relation = stream_scan(show ? &shown : stream);
    const auto& columns = relation->Columns();
    duckdb::vector<std::string> projection;
    std::vector<std::string> stored;
    Schema schema;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const auto& type = columns[i].Type();
      stored.push_back(detail::stored_name(i));
      std::string column = "#" + std::to_string(i + 1);
      if (i < plans.size()) {
        auto kept = stored_type(plans[i], type);
        if (kept != type) column += "::" + kept.ToString();
      }
      projection.push_back(column + " AS " + stored.back());
      DataType dtype = i >= plans.size()    ? detail::from_duck(type)
                       : plans[i].null_type ? DataType(TypeId::Null)
                                            : kept_type(plans[i], type);
      schema.push_back({i < plans.size() ? plans[i].name : columns[i].Name(), std::move(dtype)});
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
