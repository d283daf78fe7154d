#pragma once
// Casting one column of a frame to one of six target kinds. Text is parsed by
// the type inference of the readers, so that it accepts exactly what loading a
// file would; other types are converted by the engine, and a conversion that
// loses a value to null is refused.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/data_type.hpp"
#include "engine/frame.hpp"
#include "util/error.hpp"

namespace velmor {

// In the order of the caster's list.
enum class CastTarget : std::uint8_t { Boolean, Date, Datetime, Float, Int, String };

inline constexpr std::array<CastTarget, 6> cast_targets = {CastTarget::Boolean, CastTarget::Date, CastTarget::Datetime,
                                                           CastTarget::Float,   CastTarget::Int,  CastTarget::String};

std::string_view cast_target_name(CastTarget target);
// Boolean, Date, Datetime(ms) without zone, Float64, Int64, String.
engine::DataType cast_target_type(CastTarget target);

// Whether a column of this type needs no cast: any integer width for Int, any
// float width for Float, any unit or zone for Datetime; a decimal is never
// already a Float.
bool already_of_kind(const engine::DataType& type, CastTarget target);

// The frame with column `column` (first of that name) replaced by its cast,
// same name and position. Fails with "Column '{}' is already {}", the parse
// error of a text column, the engine's conversion error, or "Column '{}' cannot
// be refined to {}" when a value would become null.
Result<engine::Frame> cast_column(const engine::Frame& frame, std::string_view column, CastTarget target);

}  // namespace velmor
