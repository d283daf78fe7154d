#include "tui/popups/column_caster/column_cast.hpp"

#include <fmt/format.h>

#include "engine/sql_context.hpp"
#include "readers/type_inference.hpp"

namespace velmor {
namespace {

using engine::DataType;
using engine::TypeId;

struct TargetEntry {
  std::string_view name;
  std::string_view sql_type;  // what the engine converts non-text columns to
};

constexpr std::array<TargetEntry, cast_targets.size()> entries = {{
    {"Boolean", "BOOLEAN"},
    {"Date", "DATE"},
    {"Datetime", "TIMESTAMP_MS"},
    {"Float", "DOUBLE"},
    {"Int", "BIGINT"},
    {"String", "VARCHAR"},
}};

const TargetEntry& entry(CastTarget target) { return entries[static_cast<std::size_t>(target)]; }

// Type inference with only the target's own conversion enabled.
readers::TypeInference only(CastTarget target) {
  readers::TypeInference options;
  switch (target) {
    case CastTarget::Boolean: options.boolean_texts = std::pair<std::string, std::string>("true", "false"); break;
    case CastTarget::Date: options.date_options = readers::DateInference{}; break;
    case CastTarget::Datetime: options.datetime_options = readers::DatetimeInference{}; break;
    case CastTarget::Float: options.float_type = DataType(TypeId::Float64); break;
    case CastTarget::Int: options.int_type = DataType(TypeId::Int64); break;
    case CastTarget::String: break;
  }
  return options;
}

Result<std::int64_t> single_count(const engine::SqlContext& context, const std::string& sql) {
  auto counted = context.query(sql);
  if (!counted.ok()) return std::move(counted).error();
  auto value = counted->value(0, 0);
  if (!value.ok()) return std::move(value).error();
  return value->as_int64();
}

// The engine's non-strict conversion (values it cannot convert become null),
// refused when it made a null.
Result<engine::Frame> convert(const engine::Frame& frame, std::size_t index, CastTarget target) {
  const std::string& name = frame.schema()[index].name;
  // The column travels under a fixed name, so no user text reaches the
  // statement.
  std::size_t columns[] = {index};
  auto single = frame.select_columns(columns);
  if (!single.ok()) return std::move(single).error();
  auto renamed = single->rename_column(0, "v");
  if (!renamed.ok()) return std::move(renamed).error();
  engine::SqlContext context;
  context.register_frame("t", *renamed);
  auto converted = context.query(fmt::format("SELECT TRY_CAST(v AS {}) AS v FROM t", entry(target).sql_type));
  if (!converted.ok()) return std::move(converted).error();
  context.register_frame("r", *converted);
  auto before = single_count(context, "SELECT count(*) - count(v) FROM t");
  if (!before.ok()) return std::move(before).error();
  auto after = single_count(context, "SELECT count(*) - count(v) FROM r");
  if (!after.ok()) return std::move(after).error();
  if (*before != *after) return Error::format("Column '{}' cannot be refined to {}", name, entry(target).name);
  return frame.replace_column(name, *converted);
}

}  // namespace

std::string_view cast_target_name(CastTarget target) { return entry(target).name; }

DataType cast_target_type(CastTarget target) {
  switch (target) {
    case CastTarget::Boolean: return TypeId::Boolean;
    case CastTarget::Date: return TypeId::Date;
    case CastTarget::Datetime: return DataType::datetime(engine::TimeUnit::Milliseconds);
    case CastTarget::Float: return TypeId::Float64;
    case CastTarget::Int: return TypeId::Int64;
    case CastTarget::String: return TypeId::String;
  }
  return TypeId::String;
}

bool already_of_kind(const DataType& type, CastTarget target) {
  switch (target) {
    case CastTarget::Boolean: return type.id() == TypeId::Boolean;
    case CastTarget::Date: return type.id() == TypeId::Date;
    case CastTarget::Datetime: return type.id() == TypeId::Datetime;
    case CastTarget::Float: return type.is_float();
    case CastTarget::Int: return type.is_integer();
    case CastTarget::String: return type.id() == TypeId::String;
  }
  return false;
}

Result<engine::Frame> cast_column(const engine::Frame& frame, std::string_view column, CastTarget target) {
  std::optional<std::size_t> index = frame.column_index(column);
  if (!index) return Error::format("column '{}' not found", column);
  const DataType& type = frame.schema()[*index].dtype;
  if (already_of_kind(type, target)) return Error::format("Column '{}' is already {}", column, entry(target).name);
  if (type.is_text()) {
    readers::TypeInference options = only(target);
    return readers::infer_column_type(options, frame, *index);
  }
  return convert(frame, *index, target);
}

}  // namespace velmor
