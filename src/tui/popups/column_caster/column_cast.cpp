/*
 * Casts one column in one of two ways, depending on its present type. Text goes through the
 * readers' inference with a single conversion switched on; other types go through the engine's
 * lenient cast, followed by a comparison of null counts. `cast_column` is the entry point and
 * first refuses a missing column or one that is already of the target kind. The input frame is
 * left alone and a new one is returned.
 */
#include "tui/popups/column_caster/column_cast.hpp"

#include <array>
#include <string_view>

#include "readers/type_inference.hpp"

namespace velmor {
namespace {

using engine::DataType;
using engine::TypeId;

// Indexed by the enum value, so the order must be that of `CastTarget`. The names also appear in
// error messages.
constexpr std::array<std::string_view, cast_targets.size()> names = {"Boolean", "Date", "Datetime",
                                                                     "Float",   "Int",  "String"};

std::string_view name_of(CastTarget target) { return names[static_cast<std::size_t>(target)]; }

// Type inference with only the target's own conversion enabled.
readers::TypeInference only(CastTarget target) {
  // Every option not set here keeps its default, and String sets none.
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

// The engine's lenient conversion (values it cannot convert become null), refused when it made a null.
Result<engine::Frame> convert(const engine::Frame& frame, std::size_t index, CastTarget target) {
  // A failed value does not fail this call; it only turns up as an extra null, which the counts
  // below reveal.
  auto converted = frame.try_cast_column(index, cast_target_type(target));
  if (!converted.ok()) return std::move(converted).error();
  auto before = frame.null_count(index);
  if (!before.ok()) return std::move(before).error();
  auto after = converted->null_count(index);
  if (!after.ok()) return std::move(after).error();
  // Nulls that were there before are no loss. With 2 before and 2 after the cast stands; with 3
  // after, one value could not be converted and the whole cast is refused.
  if (*before != *after)
    return Error::format("Column '{}' cannot be refined to {}", frame.schema()[index].name, name_of(target));
  return converted;
}

}  // namespace

std::string_view cast_target_name(CastTarget target) { return name_of(target); }

// The exact type produced by the engine's cast, narrower than what `already_of_kind` accepts.
DataType cast_target_type(CastTarget target) {
  switch (target) {
    case CastTarget::Boolean: return TypeId::Boolean;
    case CastTarget::Date: return TypeId::Date;
    case CastTarget::Datetime: return DataType::datetime(engine::TimeUnit::Milliseconds);
    case CastTarget::Float: return TypeId::Float64;
    case CastTarget::Int: return TypeId::Int64;
    case CastTarget::String: return TypeId::String;
  }
  // Reached only by a value outside the enum, as every enumerator returns above.
  return TypeId::String;
}

// Compares the kind and not the exact type: a 32-bit integer column counts as Int already,
// although a cast to Int would produce 64 bits.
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
  // Tested before the text branch, so a String column with target String is refused here and never
  // reaches the inference.
  if (already_of_kind(type, target)) return Error::format("Column '{}' is already {}", column, name_of(target));
  // Text has no null comparison here; the inference's own result or error is returned directly.
  if (type.is_text()) {
    readers::TypeInference options = only(target);
    return readers::infer_column_type(options, frame, *index);
  }
  return convert(frame, *index, target);
}

}  // namespace velmor
