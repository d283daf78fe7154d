#include "engine/file_scan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "engine/column_totals.hpp"
#include "engine/duck.hpp"
#include "engine/load_observation.hpp"
#include "engine/source_fs.hpp"

namespace velmor::engine {

namespace {

// DuckDB names the input by the private path it was given; the user knows it by its label.
Error relabelled(const Error& raw, const std::string& path, std::string_view label) {
  std::string text = raw.message();
  // Some of DuckDB's messages end with the statement they come from, which is ours, not the user's.
  if (auto context = text.find("\n\nLINE 1:"); context != std::string::npos) text.resize(context);
  for (auto at = text.find(path); at != std::string::npos; at = text.find(path, at + label.size()))
    text.replace(at, path.size(), label);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return Error(text);
}

std::string limit_clause(std::optional<std::size_t> max_rows, std::size_t offset = 0) {
  std::string clause = max_rows ? fmt::format(" LIMIT {}", *max_rows) : std::string();
  return offset ? clause + fmt::format(" OFFSET {}", offset) : clause;
}

void drop(const std::string& qualified) { static_cast<void>(detail::run("DROP TABLE IF EXISTS " + qualified)); }

// Adopts a table that a reader created: the names and types DuckDB gave its columns, with the types we cannot
// hold (UUID and the like) turned into their text first, and the types of `kept` where given. `observed` holds what
// its load observed of each column (empty: nothing).
Result<Frame> adopt_created(const std::string& table, std::size_t height,
                            const std::vector<std::optional<DataType>>& kept = {},
                            const std::vector<std::optional<detail::ColumnTotals>>& observed = {}) {
  std::string qualified = std::string(detail::FRAME_SCHEMA) + "." + table;
  std::vector<duckdb::ColumnDefinition> columns;
  try {
    auto description = detail::connection().TableInfo(detail::FRAME_SCHEMA, table);
    if (!description) return Error("the table just read has vanished");
    columns = std::move(description->columns);
  } catch (const std::exception& e) {
    drop(qualified);
    return detail::error_of(e);
  }
  Schema schema;
  std::vector<std::string> stored;
  detail::KnownStatistics known(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const auto& c = columns[i];
    const auto& type = c.GetType();
    bool as_text = detail::needs_text_storage(type);
    if (as_text) {
      auto altered = detail::run("ALTER TABLE " + qualified + " ALTER COLUMN " + detail::quote_identifier(c.GetName()) +
                                 " TYPE VARCHAR");
      if (!altered.ok()) {
        drop(qualified);
        return std::move(altered).error();
      }
    }
    DataType dtype = as_text ? DataType(TypeId::String) : detail::from_duck(type);
    if (i < kept.size() && kept[i]) dtype = *kept[i];
    schema.push_back({c.GetName(), std::move(dtype)});
    stored.push_back(c.GetName());
    if (!as_text && i < observed.size() && observed[i])
      known[i] = detail::statistics_of(*observed[i], schema.back().dtype, height);
  }
  auto frame = detail::adopt_table(table, std::move(schema), std::move(stored), height);
  return observed.empty() ? frame : detail::with_known_statistics(frame, std::move(known));
}

struct Created {
  std::string table;
  std::size_t height = 0;
  std::vector<std::optional<detail::ColumnTotals>> observed;  // per column, when the load observed it
};

// CREATE TABLE AS SELECT * FROM <scan> [LIMIT n]; returns the new table's name and row count.
Result<Created> create_from(const std::string& scan, const std::string& path, std::string_view label,
                            std::optional<std::size_t> limit, std::size_t offset = 0) {
  release_dropped_tables();
  std::string table = detail::new_table_name();
  auto result = detail::run(fmt::format("CREATE TABLE {}.{} AS SELECT * FROM {}{}", detail::FRAME_SCHEMA, table, scan,
                                        limit_clause(limit, offset)));
  if (!result.ok()) return relabelled(result.error(), path, label);
  return Created{std::move(table), static_cast<std::size_t>((*result)->GetValue(0, 0).GetValue<std::int64_t>()), {}};
}

// The same with every column observed on its way into the table, so that its statistics need no second pass. The
// scan's columns are counted first, from its plan; a scan whose plan reads the data (a JSON sample) would pay twice.
Result<Created> create_observed(const std::string& scan, const std::string& path, std::string_view label,
                                std::optional<std::size_t> limit) {
  release_dropped_tables();
  std::string rows = "SELECT * FROM " + scan + limit_clause(limit);
  std::size_t width = 0;
  try {
    auto prepared = detail::connection().Prepare(rows);
    if (prepared->HasError()) return relabelled(detail::error_of(prepared->error), path, label);
    width = prepared->ColumnCount();
  } catch (const std::exception& e) {
    return relabelled(detail::error_of(e), path, label);
  }
  detail::LoadObservation observation{std::vector<detail::ColumnPlan>(width)};
  std::string table = detail::new_table_name();
  auto result =
      detail::run(fmt::format("CREATE TABLE {}.{} AS {}", detail::FRAME_SCHEMA, table, observation.rows_through(rows)));
  if (!result.ok()) return relabelled(result.error(), path, label);
  observation.finish(detail::connection(), detail::FRAME_SCHEMA, table);
  Created created{std::move(table), static_cast<std::size_t>((*result)->GetValue(0, 0).GetValue<std::int64_t>()), {}};
  for (std::size_t i = 0; i < width; ++i)
    created.observed.push_back(observation.rows(i) == created.height ? observation.totals(i) : std::nullopt);
  return created;
}

const char* json_format(JsonLayout layout) {
  switch (layout) {
    case JsonLayout::Array: return "array";
    case JsonLayout::Value: return "unstructured";
    case JsonLayout::Lines: return "newline_delimited";
  }
  return "auto";
}

// The engine counts the line (or value) of a parse error one too far: it adds one to the index on both the way in
// and the way out. Its transform errors are counted right.
void count_parse_error_right(std::string& text) {
  if (!text.starts_with("Malformed JSON in file ")) return;
  for (std::string_view unit : {" in line ", " in record/value "}) {
    auto at = text.find(unit);
    if (at == std::string::npos) continue;
    std::size_t begin = at + unit.size(), end = begin;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == begin || end - begin > 18) return;
    unsigned long long n = 0;
    std::from_chars(text.data() + begin, text.data() + end, n);
    if (n > 1) text.replace(begin, end - begin, std::to_string(n - 1));
    return;
  }
}

Error json_error(Error error) {
  if (error.message().find("expected records, but got non-record JSON") != std::string::npos)
    return Error("can only deserialize json objects");
  std::string text = error.message();
  count_parse_error_right(text);
  return Error(text);
}

// Types the engine's JSON detection reads out of texts.
bool typed_from_texts(const duckdb::LogicalType& type) {
  switch (type.id()) {
    case duckdb::LogicalTypeId::DATE:
    case duckdb::LogicalTypeId::TIMESTAMP:
    case duckdb::LogicalTypeId::TIME:
    case duckdb::LogicalTypeId::UUID: return true;
    case duckdb::LogicalTypeId::LIST:
    case duckdb::LogicalTypeId::MAP: return typed_from_texts(duckdb::ListType::GetChildType(type));
    case duckdb::LogicalTypeId::STRUCT:
      for (const auto& [name, child] : duckdb::StructType::GetChildTypes(type))
        if (typed_from_texts(child)) return true;
      return false;
    default: return false;
  }
}

Result<bool> table_typed_from_texts(const std::string& table) {
  try {
    auto description = detail::connection().TableInfo(detail::FRAME_SCHEMA, table);
    if (!description) return Error("the table just read has vanished");
    for (const auto& c : description->columns)
      if (typed_from_texts(c.GetType())) return true;
    return false;
  } catch (const std::exception& e) {
    return detail::error_of(e);
  }
}

// The engine reads a record into a buffer twice the size of its largest object; past 2 GiB it cannot.
std::size_t object_limit(const ByteSource& source, const JsonScanOptions& options) {
  constexpr std::size_t ENGINE_DEFAULT = std::size_t{1} << 24;
  std::size_t wanted = options.largest_record ? *options.largest_record + 4096 : source.size() + 1;
  return std::min<std::size_t>(std::max(wanted, ENGINE_DEFAULT), std::numeric_limits<std::uint32_t>::max() / 2);
}

bool is_timestamp(const duckdb::LogicalType& type) {
  switch (type.id()) {
    case duckdb::LogicalTypeId::TIMESTAMP:
    case duckdb::LogicalTypeId::TIMESTAMP_MS:
    case duckdb::LogicalTypeId::TIMESTAMP_NS:
    case duckdb::LogicalTypeId::TIMESTAMP_SEC:
    case duckdb::LogicalTypeId::TIMESTAMP_TZ: return true;
    default: return false;
  }
}

// The scan with each timestamp of a kept type stored in its unit; the engine's own timestamps hold those values
// exactly.
Result<std::string> stored_as_kept(const std::string& scan, const std::vector<std::optional<DataType>>& kept) {
  std::vector<std::string> names;
  std::vector<duckdb::LogicalType> types;
  try {
    auto prepared = detail::connection().Prepare("SELECT * FROM " + scan);
    if (prepared->HasError()) return detail::error_of(prepared->error);
    names = prepared->GetNames();
    types = prepared->GetTypes();
  } catch (const std::exception& e) {
    return detail::error_of(e);
  }
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string column = detail::quote_identifier(names[i]);
    if (i < kept.size() && kept[i] && kept[i]->id() == TypeId::Datetime && is_timestamp(types[i])) {
      auto target = detail::to_duck(*kept[i]);
      // Through the count of microseconds: a cast from the zoned type would go through the session's zone.
      std::string value = types[i].id() == duckdb::LogicalTypeId::TIMESTAMP_TZ && target != types[i]
                              ? fmt::format("make_timestamp(epoch_us({}))", column)
                              : column;
      if (target != types[i]) column = fmt::format("{}::{} AS {}", value, target.ToString(), column);
    }
    list += (i ? ", " : "") + column;
  }
  return "(SELECT " + list + " FROM " + scan + ")";
}

}  // namespace

Result<Frame> scan_parquet(const ByteSource& source, std::string_view label, std::optional<std::size_t> max_rows,
                           const std::vector<std::optional<DataType>>& kept) {
  detail::SourceRegistration registration(source);
  std::string scan = fmt::format(
      "read_parquet({}, binary_as_string = false, file_row_number = false, filename = false, "
      "hive_partitioning = false, union_by_name = false)",
      detail::quote_literal(registration.path()));
  // Only kept instants change what is stored; the others are the frame's types alone.
  bool retyped = std::any_of(kept.begin(), kept.end(), [](const auto& k) { return k && k->id() == TypeId::Datetime; });
  auto stored = retyped ? stored_as_kept(scan, kept) : Result<std::string>(scan);
  if (!stored.ok()) return relabelled(stored.error(), registration.path(), label);
  auto created = create_observed(*stored, registration.path(), label, max_rows);
  if (!created.ok()) return std::move(created).error();
  return adopt_created(created->table, created->height, kept, created->observed);
}

Result<JsonScan> scan_json(const ByteSource& source, std::string_view label, const JsonScanOptions& options) {
  detail::SourceRegistration registration(source);
  std::optional<detail::SourceRegistration> copy;
  std::string files = detail::quote_literal(registration.path());
  if (options.detect_from) {
    copy.emplace(ByteSource::memory(*options.detect_from));
    files = fmt::format("[{}, {}], maximum_sample_files = 1", detail::quote_literal(copy->path()), files);
  }
  std::string sample = options.sample_records ? std::to_string(*options.sample_records) : std::string("-1");
  std::string scan = fmt::format(
      "read_json({}, format = '{}', records = 'true', sample_size = {}, ignore_errors = {}, "
      "compression = 'uncompressed', maximum_object_size = {}, filename = false, hive_partitioning = false, "
      "union_by_name = false)",
      files, json_format(options.layout), sample, options.ignore_errors ? "true" : "false",
      object_limit(source, options));
  // A single value must be alone: reading one row more shows a second one.
  bool single = options.layout == JsonLayout::Value;
  auto created =
      create_from(scan, registration.path(), label, single ? std::optional<std::size_t>(2) : options.max_rows,
                  options.detect_from ? options.detect_from_records : 0);
  if (!created.ok())
    return json_error(copy ? relabelled(created.error(), copy->path(), label) : std::move(created).error());
  auto table = std::move(created->table);
  auto height = created->height;
  std::string qualified = std::string(detail::FRAME_SCHEMA) + "." + table;
  if (single && height > 1) {
    drop(qualified);
    return Error::format("{}: more than one JSON value; a JSON file holds one object or one array of objects", label);
  }
  if (single && options.max_rows && *options.max_rows < height) {
    std::string cut = detail::new_table_name();
    auto made = detail::run(
        fmt::format("CREATE TABLE {}.{} AS SELECT * FROM {} LIMIT 0", detail::FRAME_SCHEMA, cut, qualified));
    drop(qualified);
    if (!made.ok()) return std::move(made).error();
    table = cut;
    height = 0;
  }
  auto from_texts = table_typed_from_texts(table);
  if (!from_texts.ok()) {
    drop(std::string(detail::FRAME_SCHEMA) + "." + table);
    return std::move(from_texts).error();
  }
  auto frame = adopt_created(table, height);
  if (!frame.ok()) return std::move(frame).error();
  return JsonScan{std::move(*frame), *from_texts};
}

}  // namespace velmor::engine
